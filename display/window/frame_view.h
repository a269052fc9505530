// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/beacon_decoder.h"
#include "display/common/decimal_separator.h"

#include <QChar>
#include <QColor>

#include <array>

class QLineEdit;

// The value fields of the grid, indexed by channel.
using ValueFields = std::array<QLineEdit *, CHANNEL_COUNT>;

// Writes the display texts of one stored frame into the value fields, and marks the fields
// whose value is doubtful, read from a character that is not a hexadecimal digit or from a
// digit its receiver heard unsure: their text in the doubtful values' colour, and a tooltip
// that tells why. The background colours and the selection are not its business.
class FrameView
{
public:
    FrameView(const FrameStore &store, const ValueFields &fields,
              QChar decimalSeparator = systemDecimalSeparator());

    // Shows frame frameNumber of the last decode. A value without a name (satellite mode
    // 7) empties its field rather than leave the previous frame's text standing as if it
    // were current; a number outside 1 to frameCount empties every field.
    void showFrame(int frameNumber);
    void clear();

private:
    void markDoubtfulFields(const QString &payload, quint32 unsurePositions);

    const FrameStore &m_store;
    ValueFields m_fields;
    QChar m_decimalSeparator;
    QColor m_textColour; // of the fields that are not marked
};
