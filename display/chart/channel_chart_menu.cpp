// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's context menu: the chart saved as PNG, its values copied for a spreadsheet,
// and the choice of a time axis, remembered.
#include "display/chart/channel_chart.h"

#include "decoding/value_text.h"
#include "display/common/decimal_separator.h"
#include "display/common/window_place.h"
#include "outputs/durable_write.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Settings key for the chosen horizontal axis, read once when the menu is built and written again
// on every toggle.
const QString TIME_AXIS_SETTING = QStringLiteral("chart/timeAxis");

// A file name from the channel's name: "Bus_Volt.png".
QString imageFileName(int channel)
{
    // The channel must index channelDefinitions(); the Latin-1 name loses its outer spaces before
    // any characters are replaced.
    QString name = QString::fromLatin1(channelDefinitions()[size_t(channel)].name).trimmed();
    // Each character other than a letter, digit or hyphen becomes an underscore, so inner spaces
    // and dots turn into "_" as well.
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".png");
}

} // namespace

void ChannelChart::createMenu()
{
    // Qt builds the right-click menu from the actions added at the end, in the order they are
    // given.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    m_saveImageAction = new QAction(QStringLiteral("Save chart as PNG…"), this);
    connect(m_saveImageAction, &QAction::triggered, this, &ChannelChart::saveImageAs);
    m_copyValuesAction = new QAction(QStringLiteral("Copy values"), this);
    connect(m_copyValuesAction, &QAction::triggered, this, &ChannelChart::copyValues);
    m_timeAxisAction = new QAction(QStringLiteral("Time axis"), this);
    m_timeAxisAction->setCheckable(true);
    m_timeAxisAction->setEnabled(false);
    // The axis the operator chose last, kept in the user's settings; frames at first.
    m_timeAxisAction->setChecked(userSettings()->value(TIME_AXIS_SETTING, false).toBool());
    // The check is restored before these connections exist, so building the menu neither redraws
    // nor rewrites the setting; after that, each toggle redraws first and then stores the choice.
    connect(m_timeAxisAction, &QAction::toggled, this, &ChannelChart::redraw);
    connect(m_timeAxisAction, &QAction::toggled, this,
            [](bool timed) { userSettings()->setValue(TIME_AXIS_SETTING, timed); });
    addActions({m_saveImageAction, m_copyValuesAction, m_timeAxisAction});
}

QString ChannelChart::valuesText() const
{
    // A Time column appears when any value has a time; values without one get an empty cell there.
    const bool timed = std::any_of(m_history.values.cbegin(), m_history.values.cend(),
                                   [](const FrameValue &value) { return !value.time.isEmpty(); });
    const QString tab = QStringLiteral("\t");
    QStringList header{QStringLiteral("Frame")};
    if (timed)
        header << QStringLiteral("Time");
    header << m_history.caption << QStringLiteral("Value");
    QStringList lines{header.join(tab)};
    for (const FrameValue &value : m_history.values) {
        QStringList cells{QString::number(value.frame)};
        if (timed)
            cells << value.time;
        // The display text uses the system's decimal separator and is empty when
        // renderChannelValue gives nothing; the last cell is the plain number.
        cells << renderChannelValue(m_history.channel, value.value, systemDecimalSeparator())
                     .value_or(QString())
              << formatShortest(value.value);
        lines << cells.join(tab);
    }
    // The last line also ends in a newline; with no values the text is the header line alone.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool ChannelChart::saveImage(const QString &path, QString *error)
{
    const QImage image = grab().toImage(); // as it stands, the marker included
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoding into memory first hands writeFileDurably a complete PNG, so a failed encoding
    // writes no file at all.
    if (!image.save(&buffer, "PNG")) {
        *error = QStringLiteral("The chart could not be encoded as PNG.");
        return false;
    }
    return writeFileDurably(path, png, error);
}

void ChannelChart::saveImageAs()
{
    // The first save starts in the Pictures folder, or in the home folder when that is unknown or
    // missing; later saves start where the last one went.
    if (m_imageFolder.isEmpty()) {
        m_imageFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (m_imageFolder.isEmpty() || !QDir(m_imageFolder).exists())
            m_imageFolder = QDir::homePath();
    }
    const QString suggested = QDir(m_imageFolder).filePath(imageFileName(m_history.channel));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save chart as PNG"),
                                                suggested, QStringLiteral("PNG image (*.png)"));
    if (path.isEmpty())
        return;
    // A name typed without the suffix gets it: "chart" becomes "chart.png", while "chart.PNG"
    // stays as typed.
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    // The folder is remembered even when the save below fails.
    m_imageFolder = QFileInfo(path).absolutePath();
    QString reason;
    if (!saveImage(path, &reason)) {
        QMessageBox::warning(window(), QStringLiteral("Error"),
                             QStringLiteral("The chart could not be saved as\n%1\n\n%2")
                                 .arg(QDir::toNativeSeparators(path), reason));
    }
}

void ChannelChart::copyValues()
{
    QApplication::clipboard()->setText(valuesText());
}
