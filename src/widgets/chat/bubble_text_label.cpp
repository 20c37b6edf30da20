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

void BubbleTextLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->ignore();
}
