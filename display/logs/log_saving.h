// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class BoxLog;
class QAction;
class QMessageBox;
class QPlainTextEdit;
class QWidget;

// The box's text back to a file: File > "Save log" (Ctrl+S) writes it, the operator's
// corrections included, to the log it came from, and "Save log as…" to another file, which
// the box then belongs to; whole or not at all, so that a full disk leaves the old file as
// it was, and in the background, so that the window stays usable meanwhile. Corrections to a log
// not yet saved are told in the title, and closing the window, opening or following another log, or
// quitting asks first whether to save them, in a question over the window that waits for the
// operator without holding up the window. Lines heard by the receiver are unsaved text of the
// box too, whether or not it came from a log. Lines are written as the box holds them, each ended
// by LF, in UTF-8. Text heard in a recording, like a followed log's, is saved under another name.
class LogSaving : public QObject
{
    Q_OBJECT

public:
    // Watches window's closing; log tells which log the box's text belongs to, and takes the
    // file it is saved as.
    LogSaving(QWidget *window, QPlainTextEdit *input, BoxLog *log);
    ~LogSaving() override;

    // For the File menu: "Save log" and "Save log as…".
    QList<QAction *> menuItems() const;

    // Whether the operator changed the text of a log since it was opened or saved.
    bool hasUnsavedChanges() const { return m_unsaved; }
    bool isSaving() const { return m_saving; }
    // Starts writing the box's text to path, and runs then once it is written; false, with a
    // message over the window, when it cannot start. A write that fails is told in a
    // message with the system's reason, and then does not run.
    bool saveLogAs(const QString &path, const std::function<void()> &then = {});
    // Saves to the log's own file, or asks for one where there is none.
    bool saveLog(const std::function<void()> &then = {});
    // Runs then at once while nothing is unsaved. Otherwise asks whether to save first, and
    // runs it once the text is saved, or when the operator discards the changes; not when
    // the operator cancels or the save fails.
    void whenSaved(const std::function<void()> &then);
    // Before another log replaces the box's text: true at once while nothing is unsaved;
    // otherwise false, and again runs as whenSaved runs then.
    bool mayReplace(const std::function<void()> &again);
    // Lines heard by the receiver went below the box's text: text of the operator's to save.
    void takeHeardLines();

signals:
    void unsavedChanged(bool unsaved);
    void statusMessage(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textChanged(int position, int charsRemoved, int charsAdded);
    void setUnsaved(bool unsaved);
    bool chooseFileToSave(const std::function<void()> &then = {});
    void offerItems();

    QWidget *m_window;
    QPlainTextEdit *m_input;
    BoxLog *m_log;
    QAction *m_save = nullptr;
    QAction *m_saveAs = nullptr;
    QMessageBox *m_question = nullptr;
    QString m_folder; // where the file dialog opens
    bool m_unsaved = false;
    bool m_heardUnsaved = false; // lines heard by the receiver among the unsaved changes
    bool m_saving = false;
    quint64 m_changes = 0; // the operator's changes to the log's text, counted
};
