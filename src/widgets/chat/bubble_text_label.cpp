#include "widgets/chat/bubble_text_label.h"

#include <QMouseEvent>
#include <QStyle>
#include <QTextOption>

#include <cmath>

BubbleTextLabel::BubbleTextLabel(QWidget *parent) : PlainLabel(parent)
{
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The label's own copy menu would hide the message menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    _measure.setUndoRedoEnabled(false);
    _measure.setDocumentMargin(0);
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

QSize BubbleTextLabel::minimumSizeHint() const
{
    ensurePolished();
    forgetIfChanged();
    if (!_minimum) {
        // Wrapped plain text is never lower than its own lines laid out at full width.
        _minimum = QSize(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
    }
    return *_minimum;
}

int BubbleTextLabel::heightForWidth(int width) const
{
    forgetIfChanged();
    if (const auto known = _heights.constFind(width); known != _heights.cend())
        return *known;
    const int height = sizeForWidth(width).height();
    _heights.insert(width, height);
    return height;
}

// The label's own size for a width: the text laid out at the width less the margins and indent, plus them.
QSize BubbleTextLabel::sizeForWidth(int width) const
{
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const QMargins contents = contentsMargins();
    const QSize contentsMargin(contents.left() + contents.right(), contents.top() + contents.bottom());
    int horizontalExtra = 2 * margin();
    int verticalExtra = horizontalExtra;
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LayoutDirectionAuto, alignment());
    if (indent() > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight))
            horizontalExtra += indent();
        if (align & (Qt::AlignTop | Qt::AlignBottom))
            verticalExtra += indent();
    }
    _measure.setTextWidth(std::max(width - horizontalExtra - contentsMargin.width(), 0));
    const QSizeF laidOut = _measure.size();
    const QSize textSize(int(std::ceil(laidOut.width())), int(std::ceil(laidOut.height())));
    return (textSize + QSize(horizontalExtra, verticalExtra) + contentsMargin).expandedTo(minimumSize());
}

void BubbleTextLabel::forgetIfChanged() const
{
    MeasuredFor now{text(), font(), contentsMargins(), margin(), indent(), alignment(), minimumSize()};
    if (now == _measuredFor)
        return;
    _measuredFor = std::move(now);
    _heights.clear();
    _minimum.reset();
    _measure.setDefaultFont(_measuredFor.font);
    _measure.setPlainText(_measuredFor.text);
    QTextOption option = _measure.defaultTextOption();
    option.setAlignment(_measuredFor.alignment);
    option.setWrapMode(QTextOption::WordWrap);
    _measure.setDefaultTextOption(option);
}

void BubbleTextLabel::resizeEvent(QResizeEvent *event)
{
    PlainLabel::resizeEvent(event);
    // Measuring afresh at the own width lays the label's text out for it; the answer is the next layout pass's
    // question.
    forgetIfChanged();
    _heights.insert(width(), PlainLabel::heightForWidth(width()));
}

void BubbleTextLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->ignore();
}
