// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary text through the decoder: the store stays within its capacity, payloads are
// 32 characters, values finite, a second decode gives the same store, and every line is
// judged exactly as a plain reading of the rule would judge it, by the decoder's scans
// and by the quick passes of the verdicts alike.
#include "decoding/beacon_decoder.h"
#include "decoding/line_verdict.h"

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

    // The verdicts of the quick passes are those of the plain line rule, line by line.
    const std::vector<LineVerdict> verdicts = textVerdicts(text);
    const std::vector<VerdictKind> kinds = textVerdictKinds(text);
    check(verdicts.size() == kinds.size());
    QList<QString> expected;
    size_t index = 0;
    for (QStringView line : QStringView(text).split(QStringLiteral("\r\n"))) {
        if (text.isEmpty())
            break;
        QString payload;
        const bool isFrame = extractPayload(line, &payload);
        QString reference;
        check(isFrame == referencePayload(line, &reference));
        const LineVerdict plain = lineVerdict(line);
        check(index < verdicts.size());
        const LineVerdict &quick = verdicts[index];
        check(quick.kind == plain.kind && quick.payload == plain.payload &&
              quick.time == plain.time && quick.diagnostic() == plain.diagnostic());
        check(kinds[index] == plain.kind);
        check(plain.isFrame() == isFrame && plain.hasNote() == !plain.notes.isEmpty());
        for (const LineNote &note : plain.notes)
            check(note.offset >= 0 && note.length > 0 && note.offset + note.length <= line.size());
        ++index;
        if (isFrame) {
            check(payload == reference && plain.payload == payload);
            expected << payload;
        }
    }
    check(index == verdicts.size());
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
