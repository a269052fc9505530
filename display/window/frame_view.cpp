// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/frame_view.h"

#include "decoding/value_text.h"
#include "display/window/control_updates.h"

FrameView::FrameView(const FrameStore &store, const ValueFields &fields, QChar decimalSeparator)
    : m_store(store), m_fields(fields), m_decimalSeparator(decimalSeparator)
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
}

void FrameView::clear()
{
    for (QLineEdit *field : m_fields)
        setFieldText(field, QString());
}
