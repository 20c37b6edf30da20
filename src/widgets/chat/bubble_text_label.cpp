#include "widgets/chat/bubble_text_label.h"

#include <QMouseEvent>

BubbleTextLabel::BubbleTextLabel(QWidget *parent) : PlainLabel(parent)
{
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The label's own copy menu would hide the message menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::ClickFocus);
}

QSize BubbleTextLabel::sizeHint() const
{
    int widest = 0;
    for (const QString &line : text().split(QLatin1Char('\n')))
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int width = widest + margins.left() + margins.right() + 2 * margin() + 1;
    return {width, heightForWidth(width)};
}

int BubbleTextLabel::heightForWidth(int width) const
{
    forgetIfChanged();
    if (const auto known = _heights.constFind(width); known != _heights.cend())
        return *known;
    const int height = PlainLabel::heightForWidth(width);
    _heights.insert(width, height);
    return height;
}

void BubbleTextLabel::forgetIfChanged() const
{
    MeasuredFor now{text(), font(), contentsMargins(), margin(), indent()};
    if (now != _measuredFor) {
        _measuredFor = std::move(now);
        _heights.clear();
    }
}

void BubbleTextLabel::resizeEvent(QResizeEvent *event)
{
    PlainLabel::resizeEvent(event);
    // Measuring afresh at the own width lays the text out for it; the answer is the next layout pass's question.
    forgetIfChanged();
    _heights.insert(width(), PlainLabel::heightForWidth(width()));
}

void BubbleTextLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->ignore();
}
