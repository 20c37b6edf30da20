#include "platform/ui/forms/growing_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

GrowingTextField::GrowingTextField(QWidget *parent) : PlainTextField(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextField::fitHeight);
    fitHeight();
}

void GrowingTextField::setMaxBoxHeight(int height)
{
    _maxBoxHeight = height;
    fitHeight();
}

void GrowingTextField::setMaxLines(int lines)
{
    _maxLines = std::max(1, lines);
    fitHeight();
}

int GrowingTextField::visualLineCount() const
{
    return visualLineCount(std::numeric_limits<int>::max());
}

// Wraps each paragraph the way the field does, at the width its text gets, until `limit` lines are
// found: a long text costs no more than the lines the box can show.
int GrowingTextField::visualLineCount(int limit) const
{
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * document()->documentMargin());
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(wordWrapMode());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines < limit; block = block.next()) {
        const QString text = block.text();
        // A line holds no more characters than it is pixels wide (but for characters of no width):
        // the paragraph's start shows whether it reaches the limit, without shaping all of it.
        const qsizetype startLength = qsizetype(limit - lines) * (qsizetype(width) + 1);
        int blockLines = linesOf(text.left(startLength), option, width, limit - lines);
        if (blockLines < limit - lines && text.size() > startLength)
            blockLines = linesOf(text, option, width, limit - lines);
        lines += std::max(1, blockLines);
    }
    return std::max(1, std::min(lines, limit));
}

int GrowingTextField::linesOf(const QString &text, const QTextOption &option, qreal width, int limit) const
{
    QTextLayout layout(text, font());
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && lines < limit; line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// The most lines the box can show: the limit in lines, or as many of the font's lines as the limit in
// pixels holds (a line is never lower than the font's height) and one more. Lines past it do not
// change the box.
int GrowingTextField::lineLimit() const
{
    if (_maxBoxHeight == QWIDGETSIZE_MAX)
        return _maxLines;
    return std::min(_maxLines, _maxBoxHeight / std::max(1, fontMetrics().height()) + 1);
}

// The first `lines` lines as the field lays them out: a line that holds a
// character from a fallback font (Chinese in a Latin font) is taller than the
// font's line spacing. Lines past the text count at the font's height.
int GrowingTextField::linesHeight(int lines) const
{
    QAbstractTextDocumentLayout *documentLayout = document()->documentLayout();
    qreal height = 0;
    int counted = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && counted < lines; block = block.next()) {
        documentLayout->blockBoundingRect(block); // lays the block out if it is not yet
        const QTextLayout *layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount() && counted < lines; ++i, ++counted)
            height += layout->lineAt(i).height();
    }
    return int(std::ceil(height)) + (lines - counted) * fontMetrics().height();
}

int GrowingTextField::boxHeightForLines(int lines) const
{
    // The document's margin above the text and below it, and one pixel more: the field scrolls a
    // line that ends on the last pixel of its view.
    const int text = linesHeight(lines) + int(2 * document()->documentMargin()) + 1;
    // The frame, the style's padding and the viewport's margins around the text: as laid out once
    // the field is shown, else as declared.
    const QMargins margins = contentsMargins() + viewportMargins();
    const int declared = 2 * frameWidth() + margins.top() + margins.bottom();
    const int decoration = isVisible() ? height() - viewport()->height() : declared;
    return text + std::max(declared, decoration);
}

QSize GrowingTextField::sizeHint() const
{
    return QSize(200, std::min(_maxBoxHeight, boxHeightForLines(visualLineCount(lineLimit()))));
}

void GrowingTextField::fitHeight()
{
    const int height = sizeHint().height();
    if (height != this->height() || maximumHeight() != height)
        setFixedHeight(height);
}

void GrowingTextField::resizeEvent(QResizeEvent *event)
{
    PlainTextField::resizeEvent(event);
    if (width() != _fittedWidth) {
        _fittedWidth = width();
        fitHeight();
    }
}

void GrowingTextField::changeEvent(QEvent *event)
{
    PlainTextField::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitHeight();
}
