// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoding/payload_doubts.h"

#include "decoding/line_rule.h"
#include "decoding/verdict_notes.h"

namespace {

// The payload's characters by position, code points as the line rule counts them; false
// when it holds no character but hex digits, as nearly every payload does.
bool readCharacters(QStringView payload, PayloadCharacters &characters)
{
    // Clearing first leaves U+0000 at every position a short payload never reaches, so callers can
    // index all positions whatever the payload's length.
    characters.fill(U'\0');
    bool allHex = true;
    size_t position = 0;
    forEachCodePoint(payload, [&](char32_t c, qsizetype, int) {
        // Returning false ends the walk once the array is full, so a longer payload is cut to its
        // first characters.
        if (position == characters.size())
            return false;
        characters[position++] = c;
        allHex = allHex && isHexDigit(c);
        return true;
    });
    return !allHex;
}

// Positions are 1-based, as in the channel table: a field at position 5 with 4 digits holds
// positions 5 to 8.
bool fieldHolds(const ChannelDefinition &channel, int position)
{
    return position >= channel.position && position < channel.position + channel.digits;
}

} // namespace

DoubtfulChannels doubtfulChannels(QStringView payload)
{
    DoubtfulChannels doubtful;
    PayloadCharacters characters;
    // A payload of hex digits alone has no doubtful channel, so the channel table is not walked at
    // all.
    if (!readCharacters(payload, characters))
        return doubtful;
    const auto &channels = channelDefinitions();
    for (size_t channel = 0; channel < channels.size(); ++channel) {
        const ChannelDefinition &definition = channels[channel];
        for (int k = 0; k < definition.digits; ++k) {
            // The field's first position is 1-based, hence the -1; one character of the field that
            // is not a hex digit is enough to mark the channel.
            if (!isHexDigit(characters[size_t(definition.position - 1 + k)]))
                doubtful.set(channel);
        }
    }
    return doubtful;
}

std::array<QString, CHANNEL_COUNT> doubtfulChannelNotes(QStringView payload)
{
    std::array<QString, CHANNEL_COUNT> notes;
    PayloadCharacters characters;
    if (!readCharacters(payload, characters))
        return notes;
    ChannelFields fields;
    // The fields are read once here, so each note can say what its field reads.
    readChannelFields(payload, fields);
    const auto &channels = channelDefinitions();
    for (int position = 1; position <= PAYLOAD_LENGTH; ++position) {
        if (isHexDigit(characters[size_t(position - 1)]))
            continue;
        // Each note is written once per character, then appended, a line each, to the notes of
        // every channel whose field holds that position.
        const QString note = nonHexNote(characters, position, fields);
        for (size_t channel = 0; channel < channels.size(); ++channel) {
            if (!fieldHolds(channels[channel], position))
                continue;
            QString &text = notes[channel];
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += note;
        }
    }
    return notes;
}

DoubtfulChannels unsureChannels(quint32 positions)
{
    DoubtfulChannels unsure;
    if (positions == 0)
        return unsure;
    const auto &channels = channelDefinitions();
    for (size_t channel = 0; channel < channels.size(); ++channel) {
        for (int position = 1; position <= PAYLOAD_LENGTH; ++position) {
            // Position k is bit k - 1: positions 0x40 has bit 6 set, payload position 7, and marks
            // each channel whose field holds position 7.
            if ((positions >> (position - 1) & 1u) && fieldHolds(channels[channel], position))
                unsure.set(channel);
        }
    }
    return unsure;
}
