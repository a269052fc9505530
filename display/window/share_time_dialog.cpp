// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/share_time_dialog.h"

#include "display/common/control_names.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The fields and the problem label are created without a parent; the dialog takes them over when
// the layouts below add them.
ShareTimeDialog::ShareTimeDialog(QWidget *window, qint64 frames)
    : QDialog(window), m_date(new QLineEdit), m_zone(new QLineEdit), m_receptionTime(new QLineEdit),
      m_problem(new QLabel)
{
    setObjectName(SharingControl::TIME_DIALOG);
    setWindowTitle(QStringLiteral("Share frames"));
    // Window modality blocks only the parent window. With delete-on-close the dialog disposes of
    // itself, so confirmOn must be called while it still exists, such as from its accepted signal.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    m_date->setObjectName(SharingControl::LOG_DATE);
    m_date->setPlaceholderText(QStringLiteral("2026-12-13"));
    m_zone->setObjectName(SharingControl::LOG_ZONE);
    m_zone->setPlaceholderText(QStringLiteral("Z, UTC or +02:00"));
    m_receptionTime->setObjectName(SharingControl::RECEPTION_TIME);
    m_receptionTime->setPlaceholderText(QStringLiteral("2026-12-13T14:02:11Z"));
    m_problem->setWordWrap(true);

    auto *question = new QLabel(
        QStringLiteral("%1 of the frames have no time known in UTC. Give the log's date and "
                       "zone for times written without them, or the reception time of text "
                       "without times; frames left without one are not shared.")
            .arg(frames));
    question->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Log's date:"), m_date);
    form->addRow(QStringLiteral("Log's zone:"), m_zone);
    form->addRow(QStringLiteral("Reception time:"), m_receptionTime);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShareTimeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShareTimeDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
}

void ShareTimeDialog::confirmOn(ReceptionClock &clock) const
{
    // Each value is set only when it parses. A date such as "2026-12-13 " is trimmed and set,
    // while "13/12/2026" leaves the clock's date untouched.
    if (const QDate date = QDate::fromString(m_date->text().trimmed(), Qt::ISODate); date.isValid())
        clock.setLogDate(date);
    if (const std::optional<int> offset = parseLogZone(m_zone->text()))
        clock.setLogOffset(*offset);
    // The reception time is passed on as trimmed text even when it is empty. accept has already
    // refused any text that shareTimestamp cannot read.
    clock.setReceptionTime(m_receptionTime->text().trimmed());
}

void ShareTimeDialog::accept()
{
    QStringList problems;
    const QString date = m_date->text().trimmed();
    // Empty fields are allowed and skipped; only text that fails to parse counts as a problem.
    if (!date.isEmpty() && !QDate::fromString(date, Qt::ISODate).isValid())
        problems << QStringLiteral("the date '%1' is not written as 2026-12-13").arg(date);
    if (!m_zone->text().trimmed().isEmpty() && !parseLogZone(m_zone->text()))
        problems << QStringLiteral("the zone '%1' is not Z, UTC or an offset such as +02:00")
                        .arg(m_zone->text().trimmed());
    const QString time = m_receptionTime->text().trimmed();
    if (!time.isEmpty() && shareTimestamp(time).isEmpty())
        problems << QStringLiteral("the reception time '%1' is not a UTC time such as "
                                   "2026-12-13T14:02:11Z")
                        .arg(time);
    if (!problems.isEmpty()) {
        // All problems found are shown at once, joined by "; ", replacing any earlier text, and
        // the dialog stays open.
        m_problem->setText(problems.join(QStringLiteral("; ")));
        return;
    }
    // Reached only when every filled field parses.
    QDialog::accept();
}
