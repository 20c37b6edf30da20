/*
 * Draws a text through a QTextDocument and handles selecting and clicking in it. The text is split
 * into runs once, at construction; a document is then built from the beginning of those runs, as
 * much as fits the line limit at a given width. Painting, hit testing and reading the text first
 * lay out for the current width, so they share one cached document, and the selection is kept as
 * positions in it. A left press may start a selection, moving far enough turns it into a drag, and
 * a release without a drag is a click.
 */
#include "widgets/post/rich_text_content.h"

#include "models/post_text_tags.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

namespace {

// buildDocument puts these prefixes before a name in the link, and activateAt tells the two kinds
// apart by them, so neither may be the beginning of the other.
const QString topicScheme = QStringLiteral("topic:");
const QString mentionScheme = QStringLiteral("mention:");
const QString ellipsisMark = QStringLiteral("…");
constexpr int idealWidthCap = 480;
constexpr qsizetype rememberedHeights = 4;

// Expects a style whose colour is already resolved by withTextColour.
QTextCharFormat formatOf(const RichTextContent::Style &style)
{
    QTextCharFormat format;
    format.setFont(style.font);
    format.setForeground(style.color);
    return format;
}

} // namespace

RichTextContent::Style RichTextContent::defaultHighlightStyle()
{
    QFont font;
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    return {font, QColor::fromRgba(0xFF1D9BF0), 1.45};
}

RichTextContent::RichTextContent(const QString &text, Style style, Style highlightStyle, std::optional<int> maxLines,
                                 bool ellipsis, std::function<void(const QString &)> onTopicTap,
                                 std::function<void(const QString &)> onMentionTap, QWidget *parent)
    : QWidget(parent), _runs(_parseText(text)), _length(text.size()), _style(std::move(style)),
      _highlight(std::move(highlightStyle)), _maxLines(maxLines), _ellipsis(ellipsis),
      _onTopicTap(std::move(onTopicTap)), _onMentionTap(std::move(onMentionTap))
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus); // Ctrl+C copies the selection
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

RichTextContent::~RichTextContent() = default;

// The runs joined together give back the text exactly, which lets buildDocument count `length`
// across them. "hi #a b" becomes plain "hi ", topic "#a" and plain " b"; matches that touch leave
// no empty run between them.
QList<RichTextContent::Run> RichTextContent::_parseText(const QString &text)
{
    QList<Run> runs;
    qsizetype from = 0;
    QRegularExpressionMatchIterator matches = PostTextTags::pattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > from)
            runs.append({Run::Kind::Plain, text.mid(from, match.capturedStart() - from)});
        const QString found = match.captured();
        runs.append({found.startsWith(u'#') ? Run::Kind::Topic : Run::Kind::Mention, found});
        from = match.capturedEnd();
    }
    if (from < text.size())
        runs.append({Run::Kind::Plain, text.mid(from)});
    return runs;
}

// Takes the first `length` characters of the text, counted over the runs. A `width` of -1 means no
// wrapping.
std::unique_ptr<QTextDocument> RichTextContent::buildDocument(qsizetype length, bool withEllipsis, int width) const
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(_style.font);
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    block.setLineHeight(_style.lineHeight * 100.0, QTextBlockFormat::ProportionalHeight);
    // Set before any text goes in, so that the blocks started by line breaks in the text inherit
    // the line height.
    cursor.setBlockFormat(block);
    qsizetype left = length;
    for (const Run &run : _runs) {
        if (left <= 0)
            break;
        const QString piece = run.text.left(left);
        left -= piece.size();
        if (run.kind == Run::Kind::Plain) {
            cursor.insertText(piece, formatOf(withTextColour(_style)));
            continue;
        }
        QTextCharFormat format = formatOf(withTextColour(_highlight));
        format.setAnchor(true);
        // The link carries the whole name even when `piece` is cut: "#topic" shortened to "#to"
        // still opens "topic". Percent encoding leaves ASCII only, so the Latin-1 conversions here
        // and in activateAt lose nothing of a CJK name.
        format.setAnchorHref((run.kind == Run::Kind::Topic ? topicScheme : mentionScheme)
                             + QString::fromLatin1(QUrl::toPercentEncoding(run.name())));
        cursor.insertText(piece, format);
    }
    if (withEllipsis)
        cursor.insertText(ellipsisMark, formatOf(withTextColour(_style)));
    document->setTextWidth(width);
    return document;
}

int RichTextContent::lineCount(const QTextDocument &document) const
{
    document.documentLayout()->documentSize(); // lays every block out
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout() ? block.layout()->lineCount() : 0;
    return lines;
}

int RichTextContent::heightOfLines(const QTextDocument &document, int lines) const
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    double bottom = 0;
    for (QTextBlock block = document.begin(); block.isValid() && lines > 0; block = block.next()) {
        const double top = layout->blockBoundingRect(block).top();
        for (int i = 0; i < block.layout()->lineCount() && lines > 0; ++i, --lines) {
            const QTextLine line = block.layout()->lineAt(i);
            bottom = top + line.y() + line.height() * _style.lineHeight;
        }
    }
    return int(std::ceil(bottom));
}

// Keeps the document for one width only; asking for another replaces it. It is const, with mutable
// members, because size queries and painting need it too.
void RichTextContent::relayout(int width) const
{
    if (width == _laidOutWidth && _shown)
        return;
    _laidOutWidth = width;
    _shown = buildDocument(_length, false, width);
    _cut = _maxLines && lineCount(*_shown) > *_maxLines;
    // Without "…" the full text stays in the document, and heightForWidth limits what is seen of
    // it.
    if (!_cut || !_ellipsis)
        return;
    // The longest beginning that still fits the limit with "…" after it.
    qsizetype fits = 0;
    // `fits` is taken to fit and `tooLong` known not to, since the full text is over the limit
    // even without "…". If 6 of 10 characters fit, the loop tries 5 (fits), 7 (too long) and 6
    // (fits), then stops at 6. Each try lays out a new document, so halving keeps the number of
    // layouts low.
    qsizetype tooLong = _length;
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (lineCount(*buildDocument(middle, true, width)) <= *_maxLines)
            fits = middle;
        else
            tooLong = middle;
    }
    _shown = buildDocument(fits, true, width);
}

bool RichTextContent::isCut() const
{
    relayout(width());
    return _cut;
}

QString RichTextContent::shownText() const
{
    relayout(width());
    return _shown->toPlainText();
}

int RichTextContent::heightForWidth(int width) const
{
    for (const auto &[measured, height] : _heights)
        if (measured == width)
            return height;
    // This may leave the shared document at a width other than the widget's, which is why its
    // users call relayout again.
    relayout(width);
    const int height =
        _cut ? heightOfLines(*_shown, *_maxLines) : int(std::ceil(_shown->documentLayout()->documentSize().height()));
    // The oldest width goes first, which keeps the list within its inline storage.
    if (_heights.size() == rememberedHeights)
        _heights.remove(0);
    _heights.append({width, height});
    return height;
}

QSize RichTextContent::sizeHint() const
{
    if (!_idealWidth) {
        const std::unique_ptr<QTextDocument> free = buildDocument(_length, false, -1);
        // Rounded up so that a lost fraction doesn't wrap the longest line: 312.4 gives 313, while
        // 900 is capped at 480.
        _idealWidth = qMin(idealWidthCap, int(std::ceil(free->idealWidth())));
    }
    return {*_idealWidth, heightForWidth(*_idealWidth)};
}

QSize RichTextContent::minimumSizeHint() const
{
    // No minimum width, so a layout may squeeze the text and let it wrap; the height follows the
    // current width.
    return {0, heightForWidth(qMax(1, width()))};
}

void RichTextContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout(width());
}

RichTextContent::Style RichTextContent::withTextColour(Style style) const
{
    if (!style.color.isValid())
        style.color = palette().color(QPalette::WindowText);
    return style;
}

// A text in the widget's own colour is laid out again in its new colour.
void RichTextContent::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // Colours are written into the document's formats, so a new palette needs a new document,
        // and -1 marks the cached one as stale. The remembered heights stay, as colour doesn't
        // change line sizes.
        _laidOutWidth = -1;
        relayout(width());
        update();
    }
}

void RichTextContent::paintEvent(QPaintEvent *)
{
    relayout(width());
    QPainter painter(this);
    painter.setClipRect(rect());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(rect());
    context.palette.setColor(QPalette::Text, withTextColour(_style).color);
    if (const QTextCursor selected = selection(); selected.hasSelection()) {
        QAbstractTextDocumentLayout::Selection shown;
        shown.cursor = selected;
        shown.format.setBackground(palette().brush(QPalette::Highlight));
        shown.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(shown);
    }
    _shown->documentLayout()->draw(&painter, context);
}

QString RichTextContent::anchorAt(QPoint position) const
{
    relayout(width());
    return _shown->documentLayout()->anchorAt(position);
}

bool RichTextContent::activateAt(QPoint position)
{
    const QString href = anchorAt(position);
    if (href.startsWith(topicScheme)) {
        if (_onTopicTap)
            _onTopicTap(QUrl::fromPercentEncoding(href.mid(topicScheme.size()).toLatin1()));
        // True even without a callback, so a tap on a topic or mention is never reported as a
        // click on plain text.
        return true;
    }
    if (href.startsWith(mentionScheme)) {
        if (_onMentionTap)
            _onMentionTap(QUrl::fromPercentEncoding(href.mid(mentionScheme.size()).toLatin1()));
        return true;
    }
    return false;
}

int RichTextContent::positionAt(QPoint point) const
{
    relayout(width());
    // A fuzzy hit gives the nearest position for a point beside the text, so a drag past its edge
    // goes on selecting.
    return _shown->documentLayout()->hitTest(QPointF(point), Qt::FuzzyHit);
}

// Needs `_shown`, so callers run relayout first. The stored positions can outlast the document
// they came from, when a narrower width cuts the text shorter, and are therefore bounded: "abc"
// counts 4 characters with the closing separator, so `last` is 3 and a stored 9 becomes 3.
QTextCursor RichTextContent::selection() const
{
    QTextCursor cursor(_shown.get());
    const int last = _shown->characterCount() - 1;
    if (_selectionAnchor < 0 || _selectionEnd < 0 || _selectionAnchor == _selectionEnd)
        return cursor;
    cursor.setPosition(qBound(0, _selectionAnchor, last));
    cursor.setPosition(qBound(0, _selectionEnd, last), QTextCursor::KeepAnchor);
    return cursor;
}

QString RichTextContent::selectedText() const
{
    relayout(width());
    // QTextCursor separates blocks with U+2029, which other programs wouldn't take as a line
    // break.
    return selection().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

void RichTextContent::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // Small movements still count as a click. Once past the distance `_dragging` stays set, so
    // coming back near the press point goes on adjusting the selection.
    if (_pressed && (event->buttons() & Qt::LeftButton)
        && (_dragging || (point - _pressPoint).manhattanLength() >= QApplication::startDragDistance())) {
        _dragging = true;
        _selectionEnd = positionAt(point);
        update();
        event->accept();
        return;
    }
    // Reached without a button held too, thanks to the mouse tracking set in the constructor.
    setCursor(anchorAt(point).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void RichTextContent::mousePressEvent(QMouseEvent *event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->setAccepted(_pressed);
    if (!_pressed)
        return;
    _dragging = false;
    _pressPoint = event->position().toPoint();
    // Equal ends mean no selection, so a press also clears the previous one.
    _selectionAnchor = _selectionEnd = positionAt(_pressPoint);
    setFocus(Qt::MouseFocusReason);
    update();
}

void RichTextContent::mouseReleaseEvent(QMouseEvent *event)
{
    // Must be worked out before the two flags are reset.
    const bool clicked = _pressed && !_dragging && rect().contains(event->position().toPoint());
    _pressed = false;
    _dragging = false;
    if (clicked && !activateAt(event->position().toPoint()))
        Q_EMIT textClicked();
}

void RichTextContent::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QGuiApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    // Without a selection Copy isn't consumed here and takes the usual way.
    QWidget::keyPressEvent(event);
}
