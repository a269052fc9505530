// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/channel_table.h"

#include <QString>
#include <QStringView>

#include <array>
#include <bitset>

// The channels of a stored frame whose value comes from a character of its payload that is
// not a hexadecimal digit (CW's T for 0, say): such a value reads 0 or half a field, and is
// no reading of the satellite's. The payload is upper case, as the frame store holds it.

using DoubtfulChannels = std::bitset<CHANNEL_COUNT>;

// Which channels read a field that holds such a character; none for a payload of hex digits.
DoubtfulChannels doubtfulChannels(QStringView payload);

// For each doubtful channel, the notes on the characters its field holds, as the line's
// verdict gives them (what the field reads, and the digit CW usually meant), one a line;
// empty for the channels read from hex digits alone.
std::array<QString, CHANNEL_COUNT> doubtfulChannelNotes(QStringView payload);

// Which channels read a field that holds a payload position its receiver heard unsure
// (bit k - 1 of positions for position k): their values are as doubtful as misread ones.
DoubtfulChannels unsureChannels(quint32 positions);
