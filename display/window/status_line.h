// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

#include <functional>

// A one-line label for texts that may be longer than it is wide, such as a screenshot's
// path: a text that does not fit loses its middle to an ellipsis, so that the start of the
// path and the outcome at its end stay readable, and its tooltip shows it whole.
class StatusLine : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLine(QWidget *parent = nullptr);

    // The text as it is drawn: whole, or elided in the middle to the label's width.
    QString shownText() const;
    // What the tooltip tells beside the text, asked for when it shows; empty: nothing.
    void setDetails(std::function<QString()> details) { m_details = std::move(details); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QString()> m_details;
};
