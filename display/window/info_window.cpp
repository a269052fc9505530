// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/info_window.h"

#include "display/common/artwork.h"
#include "display/common/control_names.h"
#include "display/common/twips.h"
#include "display/common/window_fonts.h"
#include "display/window/control_updates.h"
#include "version.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QScreen>

namespace {

const char RELEASE_DATE[] = "10 November 2014";

const char DISCLAIMER[] =
    "The ORVANTE CW Telemetry Decoder is provided as is, without warranty of any kind, express "
    "or implied, including but not limited to any warranty that it is fit for a particular "
    "purpose, free of errors or suitable for operational use. Decoded telemetry values may be "
    "wrong and must not be relied upon to control any spacecraft. In no event shall the "
    "developers be liable for any damages, loss of data or other harm that arises from the use "
    "of this program or from being unable to use it.";

struct LabelRow
{
    const char *name;
    int left, top, width, height; // twips
    const char *text;
    QColor colour;          // invalid: the palette's text colour
    double pointSize = 0.0; // 0: the window's font
    bool bold = false;
    bool underline = false;
    const char *family = nullptr;
};

// clang-format off
const LabelRow LABEL_ROWS[] = {
    {InfoWindowControl::TITLE,            120,  120, 4455,  375, "ORVANTE CW Telemetry Decoder", {}, 13.5},
    {InfoWindowControl::BETA_NOTICE,     6960,  240, 1215,  255, "BETA Relase", QColor(255, 0, 0), 0.0, true},
    {InfoWindowControl::RIGHTS_NOTICE,    120,  600, 3255,  255, "\u00a9 2026 ORVANTE CW Decoder developers", {}},
    {InfoWindowControl::CALLSIGN,         120, 1080,  735,  255, "QM2PX", QColor(0, 0, 0), 0.0, true},
    {InfoWindowControl::HOMEPAGE_CAPTION, 120, 2280,  855,  255, "Homepage:", {}},
    {InfoWindowControl::HOMEPAGE,        1080, 2280, 1815,  255, "orvante.example.org", QColor(0, 0, 255), 0.0, false, true},
    {InfoWindowControl::EMAIL_CAPTION,    120, 2520,  615,  255, "e-mail:", {}},
    {InfoWindowControl::EMAIL,           1080, 2520, 1815,  255, "decoder@example.org", QColor(0, 0, 255), 0.0, false, true},
    {InfoWindowControl::DISCLAIMER,       120, 3360, 7935, 1215, DISCLAIMER, QColor(128, 128, 128), 8.25, false, false, "Arial"},
};
// clang-format on

// Plain, opaque, top-left aligned and wrapped, as every text in this window; none of them
// reacts to mouse or keyboard, the contact lines included.
QLabel *makeLabel(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAutoFillBackground(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

} // namespace

InfoWindow::InfoWindow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QLatin1String(InfoWindowControl::WINDOW));
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(programIcon());
    // A close box only: no minimise, no maximise, and no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(fromTwips(8205), fromTwips(4680));

    QFont windowFont;
    windowFont.setFamilies(sansSerifFamilies(QStringLiteral("MS Sans Serif")));
    windowFont.setStyleHint(QFont::SansSerif);
    windowFont.setPointSizeF(8.25);
    setFont(windowFont);
    setPaletteColour(this, QPalette::Window, Qt::white);
    setAutoFillBackground(true);

    // Created first so that it lies below the labels that overlap it. It is wider than the
    // room left for it, so the window cuts off its right edge; the drawing keeps the
    // satellite clear of that strip.
    auto *image = new QLabel(this);
    image->setObjectName(QLatin1String(InfoWindowControl::SATELLITE_PICTURE));
    image->setGeometry(twipsRect(3600, 0, 4935, 3765));
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->setPixmap(satellitePicture());

    for (const LabelRow &row : LABEL_ROWS) {
        QLabel *label =
            makeLabel(this, row.name, twipsRect(row.left, row.top, row.width, row.height));
        label->setText(QString::fromUtf8(row.text));
        if (row.colour.isValid())
            setPaletteColour(label, QPalette::WindowText, row.colour);
        QFont font = label->font();
        if (row.family)
            font.setFamilies(sansSerifFamilies(QLatin1String(row.family)));
        if (row.pointSize > 0.0)
            font.setPointSizeF(row.pointSize);
        font.setBold(row.bold);
        font.setUnderline(row.underline);
        label->setFont(font);
    }

    // A captionless group frame: an etched box, since a group box's style may tint its inside.
    auto *frame = new QFrame(this);
    frame->setObjectName(QLatin1String(InfoWindowControl::VERSION_BOX));
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setGeometry(twipsRect(120, 1440, 3375, 615));
    frame->setAutoFillBackground(true);
    QLabel *version =
        makeLabel(frame, InfoWindowControl::VERSION_LINE, twipsRect(120, 240, 3135, 255));
    version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    version->setText(QStringLiteral("Version %1    (%2)")
                         .arg(QLatin1String(PROJECT_VERSION), QLatin1String(RELEASE_DATE)));

    // Opened without an owner, so centre on the screen rather than on the main window.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
