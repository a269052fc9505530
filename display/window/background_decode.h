// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/beacon_decoder.h"

#include <QObject>
#include <QString>

// What a decode in the background found: the frames, in a store of their own until they take
// the window's place, and the lines with a note.
struct DecodedText
{
    FrameStore store;
    qsizetype notedLines = 0;
    QString crLfText; // the text as the decoder reads it, when it was asked for
};

// Decodes a long text off the interface thread, so that a log of tens of megabytes leaves
// the window answering its events: the frames go into a copy of the window's store, which
// takes the store's place once they are all there.
class BackgroundDecode : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundDecode(QObject *parent = nullptr);
    ~BackgroundDecode() override;

    struct Request
    {
        // A text for the box (lines ended by LF) or the box's raw text (lines ended by its
        // paragraph and line separators).
        QString text;
        FrameStore store; // the slots a decode leaves as they were come from here
        bool countNotes = false;
        bool keepCrLfText = false;
        bool openEnd = false; // the last line, without its line end, is still being written
    };
    void start(Request request);
    // The decodes under way, if any, are told of no more.
    void cancel();
    bool isRunning() const { return m_started > m_shown; }

signals:
    void decoded(const DecodedText &result);

private:
    void finish(quint64 id, const DecodedText &result);

    quint64 m_started = 0; // the decodes started
    quint64 m_shown = 0;   // the latest decode told of, or cancelled
};
