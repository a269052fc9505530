// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a recording: opened and heard to its end, or refused with a reason;
// never a crash, and every line heard is short or a frame line.
#include "audio/transcript/audio_hearing.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const int fd = memfd_create("recording", MFD_CLOEXEC);
    if (fd < 0 || write(fd, data, size) != ssize_t(size))
        std::abort();
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    QString error;
    const std::unique_ptr<SoundInput> input = openSoundFile(path, 0, &error);
    if (!input) {
        if (error.isEmpty())
            std::abort();
    } else {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        const bool heard = hearAudio(*input, start, [](const TranscriptLine &line) {
            // A frame, or at most PLAIN_LINE_CHARACTERS and blanks.
            if (line.isFrame()
                    ? line.payload.size() != PAYLOAD_LENGTH || line.doubts.size() != PAYLOAD_LENGTH
                    : line.text.size() > 2 * PLAIN_LINE_CHARACTERS)
                std::abort();
            return true;
        });
        if (!heard && input->error().isEmpty())
            std::abort();
    }
    close(fd);
    return 0;
}
