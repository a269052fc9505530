#include "decoding/beacon_log.h"

#include <cstdlib>
#include <sys/types.h>

bool readBeaconLog(std::FILE *in, const FrameHandler &onFrame)
{
    char *buffer = nullptr;
    size_t capacity = 0;
    QString payload;
    ChannelValues values;
    ssize_t length;
    while ((length = getline(&buffer, &capacity, in)) >= 0) {
        if (length > 0 && buffer[length - 1] == '\n') {
            --length;
            if (length > 0 && buffer[length - 1] == '\r')
                --length;
        }
        if (extractPayload(QString::fromUtf8(buffer, length), &payload)) {
            convertPayload(payload, values);
            onFrame(payload, values);
        }
    }
    std::free(buffer);
    return !std::ferror(in);
}
