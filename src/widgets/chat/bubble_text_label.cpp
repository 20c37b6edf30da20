#include "widgets/chat/bubble_text_label.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextOption>

#include <cmath>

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
    forgetIfChanged();
    // Measured as the text is laid out to be drawn, so that at this width no line wraps.
    if (!_widestLine)
        _widestLine = int(std::ceil(laidOutAt(QWIDGETSIZE_MAX).idealWidth()));
    const QMargins margins = contentsMargins();
    const int width = *_widestLine + margins.left() + margins.right() + 2 * margin() + 1;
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
    // A window being resized asks at every width it passes: only the last few are kept.
    if (_heights.size() >= keptHeights)
        _heights.clear();
    _heights.insert(width, height);
    return height;
}

// The label's own size for a width: the text laid out at the width less the margins and indent, plus them.
QSize BubbleTextLabel::sizeForWidth(int width) const
{
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const QMargins around = contentsMargins() + textMargins();
    const QSize extra(around.left() + around.right(), around.top() + around.bottom());
    const QSizeF laidOut = laidOutAt(std::max(width - extra.width(), 0)).size();
    const QSize textSize(int(std::ceil(laidOut.width())), int(std::ceil(laidOut.height())));
    return (textSize + extra).expandedTo(minimumSize());
}

// The margin on every side, and the indent on the side the text is aligned to, as the label leaves them.
QMargins BubbleTextLabel::textMargins() const
{
    QMargins around(margin(), margin(), margin(), margin());
    if (indent() <= 0)
        return around;
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LayoutDirectionAuto, alignment());
    if (align & Qt::AlignLeft)
        around.setLeft(around.left() + indent());
    if (align & Qt::AlignRight)
        around.setRight(around.right() + indent());
    if (align & Qt::AlignTop)
        around.setTop(around.top() + indent());
    if (align & Qt::AlignBottom)
        around.setBottom(around.bottom() + indent());
    return around;
}

QTextDocument &BubbleTextLabel::laidOutAt(int textWidth) const
{
    if (_document->textWidth() != textWidth)
        _document->setTextWidth(textWidth);
    return *_document;
}

void BubbleTextLabel::forgetIfChanged() const
{
    MeasuredFor now{text(), font(), contentsMargins(), margin(), indent(), alignment(), minimumSize()};
    if (_document && now == _measuredFor)
        return;
    _measuredFor = std::move(now);
    _heights.clear();
    _minimum.reset();
    _widestLine.reset();
    _document = std::make_unique<QTextDocument>();
    _document->setUndoRedoEnabled(false);
    _document->setDocumentMargin(0);
    _document->setDefaultFont(_measuredFor.font);
    QTextOption option = _document->defaultTextOption();
    option.setAlignment(_measuredFor.alignment);
    option.setWrapMode(QTextOption::WordWrap);
    _document->setDefaultTextOption(option);
    _document->setPlainText(_measuredFor.text);
}

void BubbleTextLabel::paintEvent(QPaintEvent *event)
{
    // A selection and the keyboard's cursor live in the label's own document.
    if (hasFocus() || hasSelectedText()) {
        PlainLabel::paintEvent(event);
        return;
    }
    forgetIfChanged();
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().marginsRemoved(textMargins());
    QTextDocument &document = laidOutAt(area.width());
    // Placed, coloured and clipped as the label places its own document.
    const qreal free = area.height() - document.size().height();
    qreal top = 0;
    if (alignment() & Qt::AlignVCenter)
        top = std::max(free / 2, 0.0);
    else if (alignment() & Qt::AlignBottom)
        top = std::max(free, 0.0);
    const QRect placed = QRectF(area.x(), area.y() + top, area.width(), area.height()).toAlignedRect();
    QStyleOption option;
    option.initFrom(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    painter.translate(placed.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), placed.size()));
    document.documentLayout()->draw(&painter, context);
}

void BubbleTextLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->ignore();
}
