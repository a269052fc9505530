// Arbitrary text through the decoder: the store stays within its capacity, payloads are
// 32 characters, values finite, a second decode gives the same store, and every line is
// judged exactly as a plain reading of the rule would judge it.
#include "decoding/beacon_decoder.h"

#include <QList>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The line rule read plainly: upper-case, drop blanks, cut after the first marker.
bool referencePayload(QStringView line, QString *payload)
{
    QList<uint> characters = line.toString().toUpper().toUcs4();
    characters.removeAll(uint(' '));
    const QList<uint> marker = QString::fromUtf16(BEACON_MARKER).toUcs4();
    qsizetype start = 18;
    for (qsizetype i = 0; i + marker.size() <= characters.size(); ++i) {
        if (characters.mid(i, marker.size()) == marker) {
            start = i + marker.size();
            break;
        }
    }
    if (characters.size() - start != PAYLOAD_LENGTH)
        return false;
    const QList<uint> kept = characters.mid(start);
    *payload = QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
    return true;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    auto first = std::make_unique<FrameStore>();
    decodeBeaconText(text, *first);
    check(first->frameCount() >= 0 && first->frameCount() <= FRAME_STORE_CAPACITY);
    check(first->framesBeyondCapacity() >= 0);
    check(first->framesBeyondCapacity() == 0 || first->frameCount() == FRAME_STORE_CAPACITY);

    auto second = std::make_unique<FrameStore>();
    decodeBeaconText(text, *second);
    check(second->frameCount() == first->frameCount());
    check(second->framesBeyondCapacity() == first->framesBeyondCapacity());

    QList<QString> expected;
    for (QStringView line : QStringView(text).split(QStringLiteral("\r\n"))) {
        QString payload;
        const bool isFrame = extractPayload(line, &payload);
        QString reference;
        check(isFrame == referencePayload(line, &reference));
        if (isFrame) {
            check(payload == reference);
            expected << payload;
        }
    }
    if (text.isEmpty())
        expected.clear();
    check(first->frameCount() + first->framesBeyondCapacity() == expected.size());

    for (int n = 1; n <= first->frameCount(); ++n) {
        const TelemetryFrame &frame = first->slot(n);
        check(frame.payload == expected[n - 1]);
        check(frame.payload.toUcs4().size() == PAYLOAD_LENGTH);
        check(frame.payload == second->slot(n).payload);
        for (int i = 0; i < CHANNEL_COUNT; ++i) {
            check(std::isfinite(frame.value[size_t(i)]));
            check(frame.value[size_t(i)] == second->slot(n).value[size_t(i)]);
        }
    }

    // The field reader on the first few characters: within 32 bits, never negative for
    // the one- and two-digit fields the decoder reads.
    for (qsizetype length = 1; length <= 2 && length <= text.size(); ++length)
        check(readHexField(QStringView(text).left(length)) >= 0);
    readHexField(text);
    return 0;
}
