// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class BoxLog;
class QPlainTextEdit;
class QTimer;

// A log's text into the box: in place of what it held, or below it as a followed log grows
// and as the receiver hears lines. A long text goes in a part at a time, so that the window
// stays usable meanwhile; the box takes no edit until it holds it all.
class BoxFilling : public QObject
{
    Q_OBJECT

public:
    // Characters put into the box at a time: some ten thousand lines of a log.
    static constexpr qsizetype FILL_PART = 1 << 19;

    BoxFilling(QPlainTextEdit *input, BoxLog *log, QObject *parent);

    // The box's text replaced: a log just opened, or a followed log's whole text, at the
    // start or after it shrank or was replaced. showEnd: the box shows its end.
    void replaceText(QString text, bool showEnd);
    // A followed log's new lines go below the box's text, or behind a text still going in.
    // A large append goes in a part at a time too, and is decoded once it is all in.
    void appendText(const QString &text);
    // Lines heard by the receiver go below the box's text as a followed log's lines do.
    void appendHeardText(const QString &text);
    bool isFilling() const { return m_fillPosition >= 0; }
    // What is left to go in is dropped; the box takes edits again.
    void stop();
    // What a followed log brings, or a part of a long log, is no edit of the operator's to
    // undo.
    void allowUndo();

    // Runs change as text that the followed log brought, which keeps the operator's choice
    // of channel and frame.
    void takeFollowed(const std::function<void()> &change);
    bool isTakingFollowedText() const { return m_takingFollowed; }
    // While a log is followed and the box holds only what it brought, no edit by hand: the
    // text the box holds once all of it is in, lines ended by LF.
    bool hasFollowedText() const { return m_followedTextKept; }
    QString followedText() const { return m_followedText; }
    void forgetFollowedText();

signals:
    // A long text starts going into the box: its whole text, for its frames to be shown at
    // once. Until textLoaded, the box's changes are parts of it. A large append goes in the
    // same way, without textLoading.
    void textLoading(const QString &text);
    // done of total characters are in the box.
    void partFilled(qsizetype done, qsizetype total);
    // The last part went in; textLoaded follows.
    void allIn();
    // The box holds it all; changed tells whether it holds more than textLoading told,
    // to be decoded again.
    void textLoaded(bool changed);
    // Lines heard by the receiver went to the box.
    void heardTextAppended();

private:
    void fillPart();
    void appendToBox(const QString &text, bool followEnd);

    QPlainTextEdit *m_input;
    BoxLog *m_log;
    QTimer *m_fillTimer;
    QString m_fillText;            // what goes into the box, from m_fillPosition on
    qsizetype m_fillPosition = -1; // -1 while nothing is going in
    qsizetype m_fillReleased = 0;  // characters in the box that m_fillText no longer holds
    bool m_fillKeepsEnd = false;   // the box shows its end as the parts come in
    bool m_fillDecoded = false;    // the text going in was decoded whole, nothing added since
    bool m_fillFollowed = false;   // the text going in came from the followed log as it grew
    bool m_takingFollowed = false;
    QString m_followedText;
    bool m_followedTextKept = false;
};
