// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/logs/log_opening.h"

#include "display/common/background_work.h"
#include "display/common/message_box.h"
#include "display/common/shown_text.h"
#include "display/logs/box_filling.h"
#include "display/logs/box_log.h"
#include "display/logs/load_progress.h"
#include "display/logs/log_file_checks.h"
#include "display/logs/log_following.h"
#include "sources/log_reading.h"
#include "sources/log_text.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

// The message title is captured from the window once, at construction.
LogOpening::LogOpening(QWidget *window, QPlainTextEdit *input, BoxLog *log, BoxFilling *filling,
                       LogFollowing *following, LoadProgress *progress, QObject *parent)
    : QObject(parent), m_window(window), m_messageTitle(window->windowTitle()), m_input(input),
      m_log(log), m_filling(filling), m_following(following), m_progress(progress)
{
}

// The checks run in order: memory first, then the question above ASK_ABOVE (64 MiB), then a
// background read above READ_AT_ONCE (4 MiB). A 10 MiB log is read in the background without a
// question, and a 100 MiB one asks first.
bool LogOpening::open(const QString &path, qint64 size)
{
    const QString refusal = memoryRefusal(path, size, QStringLiteral("Cannot open %1"));
    if (!refusal.isEmpty()) {
        report(refusal);
        return false;
    }
    if (size > ASK_ABOVE) {
        askBeforeReading(path, size);
        return true;
    }
    if (size > READ_AT_ONCE) {
        startReading(path);
        return true;
    }
    QString text, error;
    // Only logs up to READ_AT_ONCE get here, and they are read on this thread. The binary check
    // then runs on the decoded text.
    if (!readLogText(path, &text, &error)) {
        report(QStringLiteral("Cannot read %1:\n%2").arg(quotedPath(path), error));
        return false;
    }
    if (looksPlainlyBinary(QStringView(text))) {
        report(binaryRefusal(path, QStringLiteral("Cannot open %1")));
        return false;
    }
    // Any background read still running is given up, and the dialog ended, before this small log
    // takes the box.
    m_progress->abandonReading();
    m_progress->end();
    showLog(path, std::move(text));
    return true;
}

// The question is not modal to this call: open has already returned true. Cancel is the default,
// only Open starts the read, and WA_DeleteOnClose frees the box on either answer.
void LogOpening::askBeforeReading(const QString &path, qint64 size)
{
    auto *box = new QMessageBox(QMessageBox::Question, m_messageTitle, largeLogQuestion(path, size),
                                QMessageBox::Open | QMessageBox::Cancel, m_window);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box->button(QMessageBox::Open), &QAbstractButton::clicked, this,
            [this, path] { startReading(path); });
    box->open();
}

void LogOpening::startReading(const QString &path)
{
    // id ties each callback below to this read. Callbacks that arrive once id is no longer current
    // are dropped, so a later read or a cancel cannot be overwritten by a late result.
    const quint64 id = m_progress->startReading(path, QStringLiteral("Reading %1…"));
    emit statusMessage(
        QStringLiteral("opening %1…").arg(withControlsEscaped(QFileInfo(path).fileName())));
    auto *reading = new LogReading(path, m_progress->readCancel());
    // Reading fills the first half of the bar. A log read 3 MiB of 12 MiB shows a quarter of it,
    // and size above zero keeps the division from being by zero.
    connect(reading, &LogReading::progress, this, [this, id](qint64 bytesRead, qint64 size) {
        if (m_progress->isCurrent(id) && size > 0)
            m_progress->show(int(bytesRead * (LoadProgress::STEPS / 2) / size));
    });
    connect(reading, &LogReading::finished, this,
            [this, id, path](const QString &text, bool plainlyBinary) {
                if (!m_progress->isCurrent(id))
                    return;
                if (!plainlyBinary) {
                    takeRead(path, text);
                    return;
                }
                // A plainly binary file ends its reading and closes the dialog before the refusal
                // is shown, and the box is left as it was.
                m_progress->readingEnded();
                m_progress->end();
                report(binaryRefusal(path, QStringLiteral("Cannot open %1")));
            });
    connect(reading, &LogReading::failed, this, [this, id, path](const QString &reason) {
        if (m_progress->isCurrent(id))
            readFailed(path, reason);
    });
    runInBackground(m_progress, reading, &LogReading::read);
}

void LogOpening::takeRead(const QString &path, const QString &text, const QString &recordingStart,
                          const QDateTime &guessedStart)
{
    // readingEnded comes first, and the snapshot of the box is taken before showLog replaces its
    // contents.
    m_progress->readingEnded();
    // Cancel brings these back while the text goes into the box.
    LoadProgress::Before before;
    before.text = m_input->document()->toRawText();
    // The raw text's paragraph separators become LF again, so that restoring it with setPlainText
    // gives back the same lines.
    before.text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    before.path = m_log->path();
    before.guessedStart = m_log->guessedStart();
    // The followed path is recorded because showLog stops following; cancelLoading uses it to
    // follow that log again.
    before.followed = m_following->isFollowing() ? m_following->followedPath() : QString();
    showLog(path, text, recordingStart, guessedStart);
    // before is stored only after showLog has run.
    m_progress->before() = std::move(before);
    // A long text still going in parts leaves the bar at its halfway point; otherwise the dialog
    // ends.
    if (m_filling->isFilling())
        m_progress->show(LoadProgress::STEPS / 2);
    else
        m_progress->end();
}

void LogOpening::readFailed(const QString &path, const QString &reason)
{
    m_progress->readingEnded();
    m_progress->end();
    report(QStringLiteral("Cannot read %1:\n%2").arg(quotedPath(path), reason));
}

// An opened log's text into the box, in place of whatever it held.
void LogOpening::showLog(const QString &path, QString text, const QString &recordingStart,
                         const QDateTime &guessedStart)
{
    // looksBinary is asked before the text is moved into the box. The warning comes after the text
    // is shown, and the log is still opened.
    const bool binary = looksBinary(text);
    // Following stops before the new path is set and before shown is emitted.
    m_following->stop();
    m_log->setPath(path, recordingStart);
    emit shown();
    m_filling->replaceText(std::move(text), false);
    m_log->setGuessedStart(guessedStart);
    if (binary)
        report(QStringLiteral("%1 holds NUL bytes, which a beacon log does not: a writer may "
                              "have crashed. Any frames found near them may be chance matches.")
                   .arg(quotedPath(path)));
}

void LogOpening::report(const QString &message)
{
    showMessage(m_window, QMessageBox::Warning, m_messageTitle, message);
}
