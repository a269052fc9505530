// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/sharing/sharing_dialog.h"

#include "display/common/control_names.h"
#include "outputs/durable_write.h"
#include "settings/sharing_section.h"
#include "sharing/share_settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

// The position field shows the stored position when there is one, and otherwise the locator. The
// servers are shown one to a line.
SharingDialog::SharingDialog(QWidget *window, const SharingConfiguration &written,
                             const QString &confPath)
    : QDialog(window), m_confPath(confPath), m_callsign(new QLineEdit(written.callsign)),
      m_position(new QLineEdit(written.position.isEmpty() ? written.locator : written.position)),
      m_noradId(new QLineEdit(written.noradId)),
      m_servers(new QPlainTextEdit(written.servers.join(QLatin1Char('\n')))),
      m_share(new QCheckBox(QStringLiteral("Share frames"))), m_problems(new QLabel)
{
    setObjectName(SharingControl::DIALOG);
    setWindowTitle(QStringLiteral("Sharing"));
    // Over the window only: it goes on decoding and following meanwhile.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    m_callsign->setObjectName(SharingControl::CALLSIGN);
    m_callsign->setMaxLength(MAX_SOURCE_LENGTH);
    m_position->setObjectName(SharingControl::POSITION);
    m_position->setPlaceholderText(QStringLiteral("JO31LK or 49.73145N,8.95564E"));
    m_noradId->setObjectName(SharingControl::NORAD_ID);
    m_noradId->setPlaceholderText(QStringLiteral("the satellite's catalogue number"));
    m_servers->setObjectName(SharingControl::SERVERS);
    m_servers->setPlaceholderText(QStringLiteral("one address a line"));
    m_share->setObjectName(SharingControl::SHARE_SWITCH);
    // This may be cleared again by the showProblems call at the end of the constructor, if the
    // stored settings are incomplete.
    m_share->setChecked(written.enabled);
    m_problems->setObjectName(SharingControl::PROBLEMS);
    m_problems->setWordWrap(true);

    auto *offer = new QPushButton(QStringLiteral("Add SatNOGS DB"));
    offer->setObjectName(SharingControl::OFFER_SATNOGS);
    // The URL is added only if no line already equals it exactly, so pressing the button twice
    // adds it once.
    connect(offer, &QPushButton::clicked, this, [this] {
        if (!m_servers->toPlainText().split(QLatin1Char('\n')).contains(SATNOGS_DB_URL))
            m_servers->appendPlainText(SATNOGS_DB_URL);
    });

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Callsign:"), m_callsign);
    form->addRow(QStringLiteral("Position:"), m_position);
    form->addRow(QStringLiteral("NORAD ID:"), m_noradId);
    form->addRow(QStringLiteral("Servers:"), m_servers);
    form->addRow(QString(), offer);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SharingDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SharingDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_share);
    layout->addWidget(m_problems);
    layout->addWidget(buttons);

    // Any edit runs the settings check again, so the switch and the message always follow the
    // fields as they stand.
    for (QLineEdit *field : {m_callsign, m_position, m_noradId})
        connect(field, &QLineEdit::textChanged, this, &SharingDialog::showProblems);
    connect(m_servers, &QPlainTextEdit::textChanged, this, &SharingDialog::showProblems);
    // Runs once before any edit, so the dialog opens with the switch already in the right state.
    showProblems();
}

SharingConfiguration SharingDialog::sharing() const
{
    SharingConfiguration sharing;
    sharing.enabled = m_share->isChecked();
    sharing.callsign = m_callsign->text().trimmed();
    // Latitude and longitude are told from a locator by their form.
    const QString position = m_position->text().trimmed();
    // Text that positionFromText reads as latitude and longitude goes to position; anything else
    // goes to locator. One of the two is always left empty.
    if (positionFromText(position))
        sharing.position = position;
    else
        sharing.locator = position;
    sharing.noradId = m_noradId->text().trimmed();
    const QStringList servers = m_servers->toPlainText().split(QLatin1Char('\n'));
    // Blank lines are dropped and each server is trimmed, so "  a\n\n b " gives the two servers
    // "a" and "b".
    for (const QString &server : servers) {
        if (!server.trimmed().isEmpty())
            sharing.servers << server.trimmed();
    }
    return sharing;
}

void SharingDialog::showProblems()
{
    QStringList problems;
    // shareSettingsFrom adds its own problems to the list through the pointer, and
    // shareSettingsProblems adds those of the settings it builds. Both kinds end up in one list.
    problems += shareSettingsProblems(shareSettingsFrom(sharing(), &problems));
    const bool complete = problems.isEmpty();
    // While any problem remains, the switch is disabled and unchecked, so incomplete settings can
    // never be saved with sharing on.
    m_share->setEnabled(complete);
    if (!complete)
        m_share->setChecked(false);
    // Two problems "a" and "b" read "Sharing stays off: a; b."; with no problems the label is
    // cleared.
    m_problems->setText(
        complete
            ? QString()
            : QStringLiteral("Sharing stays off: %1.").arg(problems.join(QStringLiteral("; "))));
}

void SharingDialog::accept()
{
    const SharingConfiguration settings = sharing();
    QString text, error;
    QFile file(m_confPath);
    // The existing file is read so that withSharingSection can keep its other lines. A missing
    // file is treated as empty text.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            m_problems->setText(QStringLiteral("Cannot read %1: %2")
                                    .arg(QDir::toNativeSeparators(m_confPath), file.errorString()));
            return;
        }
        const QByteArray bytes = file.readAll();
        // The encoding is taken from the file's own byte-order mark, with UTF-8 when there is
        // none. The file is always written back as UTF-8.
        auto decode = QStringDecoder(
            QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
        text = decode(bytes);
    }
    // If mkpath fails, writeFileDurably is never called and error stays empty. That is how the
    // message below tells a missing folder apart from a failed write.
    const bool written =
        QDir().mkpath(QFileInfo(m_confPath).absolutePath()) &&
        writeFileDurably(m_confPath, withSharingSection(text, settings).toUtf8(), &error);
    if (!written) {
        m_problems->setText(
            QStringLiteral("Cannot save %1: %2")
                .arg(QDir::toNativeSeparators(m_confPath),
                     error.isEmpty() ? QStringLiteral("its folder cannot be made") : error));
        return;
    }
    // saved is emitted only after the file was written, so listeners never act on settings that
    // are not on disk.
    emit saved(settings);
    QDialog::accept();
}
