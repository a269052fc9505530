// Arbitrary bytes through the batch decoder's reader: every frame it hands on has a
// 32-character payload and finite values, and the frames are those of the lines.
#include "decoding/beacon_log.h"

#include <QList>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::FILE *in = fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
    if (!in)
        return 0;
    QList<QString> payloads;
    const bool read = readBeaconLog(in, [&](const QString &payload, const ChannelValues &values) {
        if (payload.toUcs4().size() != PAYLOAD_LENGTH)
            std::abort();
        for (double value : values) {
            if (!std::isfinite(value))
                std::abort();
        }
        payloads << payload;
    });
    std::fclose(in);
    if (!read)
        std::abort();

    // The same lines cut by hand: LF ends a line, and the CR of a CR LF goes with it.
    QList<QString> expected;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> lines = bytes.split('\n');
    if (bytes.endsWith('\n'))
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const bool endedByLf = i + 1 < lines.size() || bytes.endsWith('\n');
        if (endedByLf && line.endsWith('\r'))
            line.chop(1);
        QString payload;
        if (extractPayload(QString::fromUtf8(line), &payload))
            expected << payload;
    }
    if (payloads != expected)
        std::abort();
    return 0;
}
