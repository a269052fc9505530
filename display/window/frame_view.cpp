// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/frame_view.h"

#include "decoding/payload_doubts.h"
#include "decoding/value_text.h"
#include "display/common/doubtful_value.h"
#include "display/window/control_updates.h"

#include <QLineEdit>

namespace {

const QString DOUBTFUL_INTRODUCTION = QStringLiteral("Doubtful: read from a misread character\n");
const QString HEARD_UNSURE = QStringLiteral("Doubtful: heard unsure");

} // namespace

// The unmarked text colour is read once, from the first field's palette at construction, and every
// field goes back to it when its mark is removed.
FrameView::FrameView(const FrameStore &store, const ValueFields &fields, QChar decimalSeparator)
    : m_store(store), m_fields(fields), m_decimalSeparator(decimalSeparator),
      m_textColour(fields[0]->palette().color(QPalette::Text))
{
}

void FrameView::showFrame(int frameNumber)
{
    if (frameNumber < 1 || frameNumber > m_store.frameCount()) {
        clear();
        return;
    }
    const ChannelValues &values = m_store.slot(frameNumber).value;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const std::optional<QString> text =
            renderChannelValue(channel, values[size_t(channel)], m_decimalSeparator);
        setFieldText(m_fields[size_t(channel)], text.value_or(QString()));
    }
    const TelemetryFrame &frame = m_store.slot(frameNumber);
    markDoubtfulFields(frame.payload, frame.unsurePositions);
}

void FrameView::clear()
{
    for (QLineEdit *field : m_fields)
        setFieldText(field, QString());
    // Called with an empty payload and no unsure positions, to take away the last frame's marks.
    markDoubtfulFields(QString(), 0);
}

void FrameView::markDoubtfulFields(const QString &payload, quint32 unsurePositions)
{
    const std::array<QString, CHANNEL_COUNT> notes = doubtfulChannelNotes(payload);
    const DoubtfulChannels unsure = unsureChannels(unsurePositions);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        QLineEdit *field = m_fields[size_t(channel)];
        const QString &note = notes[size_t(channel)];
        QString toolTip = note.isEmpty() ? QString() : DOUBTFUL_INTRODUCTION + note;
        if (unsure.test(size_t(channel)))
            toolTip += (toolTip.isEmpty() ? QString() : QStringLiteral("\n")) + HEARD_UNSURE;
        // Any tooltip means the doubtful colour, and no tooltip restores the colour read at
        // construction.
        setPaletteColour(field, QPalette::Text,
                         toolTip.isEmpty() ? m_textColour : DOUBTFUL_VALUE_COLOUR);
        // Compared first so that an unchanged tooltip is not set again at each frame shown.
        if (field->toolTip() != toolTip)
            field->setToolTip(toolTip);
    }
}
