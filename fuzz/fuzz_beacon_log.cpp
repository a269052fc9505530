// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes through the batch decoder's reader, with a small buffer so that long
// lines come in many pieces: every frame it hands on has a 32-character payload and
// finite values, and the frames are those of the lines decoded whole.
#include "decoding/beacon_log.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The lines of the whole text, cut by hand: LF ends a line, and the CR of a CR LF goes
// with it. UTF-16 after its byte-order mark (a lone last byte stands for U+FFFD, and a
// U+FEFF opening a line is dropped), else UTF-8 decoded a line at a time.
QList<QString> linesOf(const QByteArray &bytes)
{
    QList<QString> lines;
    const bool little = bytes.startsWith("\xFF\xFE"), big = bytes.startsWith("\xFE\xFF");
    if (!little && !big) {
        QList<QByteArray> raw = bytes.split('\n');
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const bool endedByLf = i + 1 < raw.size();
            if (endedByLf && raw[i].endsWith('\r'))
                raw[i].chop(1);
            lines << QString::fromUtf8(raw[i]);
        }
    } else {
        QString text;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const auto a = uchar(bytes[i]), b = uchar(bytes[i + 1]);
            text += QChar(little ? char16_t(a | b << 8) : char16_t(a << 8 | b));
        }
        if (bytes.size() % 2)
            text += QChar::ReplacementCharacter;
        lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i + 1 < lines.size() && lines[i].endsWith(QLatin1Char('\r')))
                lines[i].chop(1);
            if (lines[i].startsWith(QChar(0xFEFF)))
                lines[i].remove(0, 1);
        }
    }
    return lines; // an empty last line, where the text ends with LF, is no frame either
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype offset = 0;
    const auto source = [&](char *into, qint64 maxSize) -> qint64 {
        // Short reads too, as from a pipe.
        const qint64 n = std::min<qint64>({maxSize, bytes.size() - offset, 1 + qint64(size % 7)});
        std::memcpy(into, bytes.constData() + offset, size_t(n));
        offset += n;
        return n;
    };
    QList<QString> payloads;
    const qsizetype bufferSize = TextReader::MIN_BUFFER_SIZE + qsizetype(size % 48);
    const bool read = readBeaconLog(
        source,
        [&](const QString &payload, const ChannelValues &values) {
            if (payload.toUcs4().size() != PAYLOAD_LENGTH)
                std::abort();
            for (double value : values) {
                if (!std::isfinite(value))
                    std::abort();
            }
            payloads << payload;
            return true;
        },
        bufferSize);
    if (!read)
        std::abort();

    QList<QString> expected;
    for (const QString &line : linesOf(bytes)) {
        QString payload;
        if (extractPayload(line, &payload))
            expected << payload;
    }
    if (payloads != expected)
        std::abort();
    return 0;
}
