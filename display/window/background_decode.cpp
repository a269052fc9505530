// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/background_decode.h"

#include "decoding/line_summary.h"
#include "display/common/background_work.h"
#include "sources/log_text.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Runs in a thread of its own; hands its result to done, on the interface thread.
class TextDecoding : public QObject
{
public:
    using Done = std::function<void(const DecodedText &)>;

    TextDecoding(BackgroundDecode::Request request, QObject *receiver, Done done)
        : m_request(std::move(request)), m_receiver(receiver), m_done(std::move(done))
    {
    }

    void decode()
    {
        // The box's own line ends become LF where the text stands: it holds neither LF nor
        // CR of its own (the box takes both as line ends).
        QString &text = m_request.text;
        const auto boxEnd = [](QChar c) {
            return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
        };
        if (std::any_of(text.cbegin(), text.cend(), boxEnd))
            std::replace_if(text.begin(), text.end(), boxEnd, QLatin1Char('\n'));

        auto result = std::make_shared<DecodedText>();
        result->store = std::move(m_request.store);
        decodeBeaconText(text, result->store, LineEnds::Lf);
        if (m_request.countNotes) {
            result->notedLines = countNotedLines(
                text, LineEnds::Lf, m_request.openEnd ? LastLine::Open : LastLine::Whole);
        }
        if (m_request.keepCrLfText)
            result->crLfText = withCrLfLineEnds(text);
        text.clear();
        QMetaObject::invokeMethod(
            m_receiver, [done = m_done, result] { done(*result); }, Qt::QueuedConnection);
    }

private:
    BackgroundDecode::Request m_request;
    QObject *m_receiver;
    Done m_done;
};

} // namespace

BackgroundDecode::BackgroundDecode(QObject *parent) : QObject(parent) {}

BackgroundDecode::~BackgroundDecode()
{
    cancel();
    waitForBackground(this);
}

void BackgroundDecode::start(Request request)
{
    const quint64 id = ++m_started;
    auto *decoding = new TextDecoding(
        std::move(request), this, [this, id](const DecodedText &result) { finish(id, result); });
    runInBackground(this, decoding, &TextDecoding::decode);
}

void BackgroundDecode::cancel()
{
    m_shown = m_started;
}

// A decode that ends after a later one started is shown all the same, unless a later one was
// shown already: a log that grows faster than it is decoded still shows its frames.
void BackgroundDecode::finish(quint64 id, const DecodedText &result)
{
    if (id <= m_shown)
        return;
    m_shown = id;
    emit decoded(result);
}
