// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/sharing/share_time_dialog.h"

#include "audio/input/start_time.h"
#include "display/common/control_names.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLineEdit *timeField(QLatin1String name, const QString &example)
{
    auto *field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(example);
    return field;
}

} // namespace

ShareTimeDialog::ShareTimeDialog(QWidget *window, qint64 frames, const QDateTime &guessedStart)
    : QDialog(window), m_guessedStart(guessedStart), m_problem(new QLabel)
{
    // The dialog deletes itself once closed, so the caller must take what it needs through
    // confirmOn before the dialog closes, not later.
    setObjectName(SharingControl::TIME_DIALOG);
    setWindowTitle(QStringLiteral("Share frames"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    m_problem->setWordWrap(true);

    QString question;
    auto *form = new QFormLayout;
    // A valid guess shows the single start field; otherwise it shows the date, zone and reception
    // time fields. Only one of these two sets is ever created, and later code tells them apart by
    // whether m_start is null.
    if (guessedStart.isValid()) {
        question =
            QStringLiteral("The recording's start, %1, is only guessed from its file's age "
                           "(its modification time less its length), which a copy gets wrong, so "
                           "%2 of the frames have no time known in UTC. Give the recording's "
                           "start in UTC; without it they are not shared.")
                .arg(guessedStart.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")))
                .arg(frames);
        // The field is created without a parent; addRow gives it one in the dialog.
        m_start =
            timeField(SharingControl::RECORDING_START, QStringLiteral("2026-12-13T14:02:00Z"));
        form->addRow(QStringLiteral("Recording's start:"), m_start);
    } else {
        question = QStringLiteral("%1 of the frames have no time known in UTC. Give the log's date "
                                  "and zone for times written without them, or the reception time "
                                  "of text without times; frames left without one are not shared.")
                       .arg(frames);
        m_date = timeField(SharingControl::LOG_DATE, QStringLiteral("2026-12-13"));
        m_zone = timeField(SharingControl::LOG_ZONE, QStringLiteral("Z, UTC or +02:00"));
        m_receptionTime =
            timeField(SharingControl::RECEPTION_TIME, QStringLiteral("2026-12-13T14:02:11Z"));
        form->addRow(QStringLiteral("Log's date:"), m_date);
        form->addRow(QStringLiteral("Log's zone:"), m_zone);
        form->addRow(QStringLiteral("Reception time:"), m_receptionTime);
    }
    auto *questionLabel = new QLabel(question);
    questionLabel->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShareTimeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShareTimeDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(questionLabel);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
}

// The result depends on which set of fields the constructor built.
void ShareTimeDialog::confirmOn(ReceptionClock &clock) const
{
    // The guessed start is passed on together with whatever the operator typed in the start field.
    if (m_start) {
        clock.setGuessedStart(m_guessedStart);
        clock.setConfirmedStart(parseStartOption(m_start->text().trimmed()));
        return;
    }
    // A date or zone that doesn't parse leaves the clock's value as it was. This covers empty
    // text, since accept has already stopped anything else that would not parse.
    if (const QDate date = QDate::fromString(m_date->text().trimmed(), Qt::ISODate); date.isValid())
        clock.setLogDate(date);
    if (const std::optional<int> offset = parseLogZone(m_zone->text()))
        clock.setLogOffset(*offset);
    // The reception time is always set, even when empty, and it is trimmed but not parsed here.
    clock.setReceptionTime(m_receptionTime->text().trimmed());
}

// Empty fields are never a problem, because an empty field means "still unknown". Only text that
// is present but unreadable keeps the dialog open.
void ShareTimeDialog::accept()
{
    QStringList problems;
    if (m_start) {
        const QString start = m_start->text().trimmed();
        if (!start.isEmpty() && !parseStartOption(start).isValid())
            problems << QStringLiteral("the start '%1' is not a date and time such as "
                                       "2026-12-13T14:02:00Z")
                            .arg(start);
    } else {
        const QString date = m_date->text().trimmed();
        if (!date.isEmpty() && !QDate::fromString(date, Qt::ISODate).isValid())
            problems << QStringLiteral("the date '%1' is not written as 2026-12-13").arg(date);
        // An unreadable zone is noted from the trimmed text, but parseLogZone is given the raw
        // text, the same as in confirmOn.
        if (!m_zone->text().trimmed().isEmpty() && !parseLogZone(m_zone->text()))
            problems << QStringLiteral("the zone '%1' is not Z, UTC or an offset such as +02:00")
                            .arg(m_zone->text().trimmed());
        const QString time = m_receptionTime->text().trimmed();
        // A reception time counts as unreadable when shareTimestamp gives back an empty string.
        if (!time.isEmpty() && shareTimestamp(time).isEmpty())
            problems << QStringLiteral("the reception time '%1' is not a UTC time such as "
                                       "2026-12-13T14:02:11Z")
                            .arg(time);
    }
    // On any problem the dialog stays open, and every problem is shown at once, joined by "; ".
    if (!problems.isEmpty()) {
        m_problem->setText(problems.join(QStringLiteral("; ")));
        return;
    }
    QDialog::accept();
}
