// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decoding/line_verdict.h"

#include <QStringList>

// Everything a verdict says, as one text, so that two verdicts compare field by field and a
// difference shows where it lies.
inline QString verdictText(const LineVerdict &verdict)
{
    QStringList fields{QString::number(int(verdict.kind)),
                       verdict.payload,
                       verdict.time,
                       QString::number(verdict.timeDayShift),
                       QString::number(verdict.unsurePositions, 2),
                       QString::number(verdict.shortAfterMarker)};
    for (const LineNote &note : verdict.notes) {
        fields << QStringLiteral("note at %1/%2+%3 p%4: %5")
                      .arg(note.column)
                      .arg(note.offset)
                      .arg(note.length)
                      .arg(note.payloadPosition)
                      .arg(note.text);
    }
    return fields.join(QStringLiteral(" | "));
}
