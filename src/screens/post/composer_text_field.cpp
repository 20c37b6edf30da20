/*
 * Keeps a plain-text editor within a limit for typed text and sizes it to its content. An edit
 * passes through two handlers in turn: onContentsChange() works out which part of an insertion
 * lies past the limit, then onTextChanged() removes it and reports the text. Text set through
 * setComposerText() passes both by means of _settingText. Pasted or dropped pictures leave as a
 * signal and do not enter the document.
 */
#include "screens/post/composer_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

namespace {

constexpr int minimumLines = 3;

} // namespace

ComposerTextField::ComposerTextField(int maxTypedLength, QWidget *parent)
    : PlainRichTextEdit(parent), _maxTypedLength(maxTypedLength)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    connect(document(), &QTextDocument::contentsChange, this, &ComposerTextField::onContentsChange);
    connect(this, &QTextEdit::textChanged, this, &ComposerTextField::onTextChanged);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerTextField::fitHeight);
}

void ComposerTextField::setComposerText(const QString &text, int caret)
{
    // setPlainText() fires both change handlers at once. The flag makes them return, so the text
    // is not cut and one signal goes out, after the caret is placed.
    _settingText = true;
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.setPosition(caret >= 0 ? qMin(caret, int(text.size())) : int(text.size()));
    setTextCursor(cursor);
    _settingText = false;
    _caretPlaced = caret >= 0;
    Q_EMIT composerTextChanged(toPlainText());
}

int ComposerTextField::caret() const
{
    return _caretPlaced ? textCursor().anchor() : -1;
}

void ComposerTextField::mousePressEvent(QMouseEvent *event)
{
    _caretPlaced = true;
    QTextEdit::mousePressEvent(event);
}

void ComposerTextField::keyPressEvent(QKeyEvent *event)
{
    _caretPlaced = true;
    if (isHeldPicturePaste(event))
        return;
    QTextEdit::keyPressEvent(event);
}

// A held Ctrl+V adds the pasted picture once. The key repeats, and a window busy with the picture
// sees some repeats as new presses, so a picture paste soon after the last one is taken as the same
// press held down.
bool ComposerTextField::isHeldPicturePaste(const QKeyEvent *event)
{
    if (!event->matches(QKeySequence::Paste) || !PlainPaste::holdsPictureOnly(QGuiApplication::clipboard()->mimeData()))
        return false;
    // Every picture paste restarts the timer, a refused one too. Pastes at 0, 600 and 1200 ms
    // therefore count as one press, although the third comes more than heldPasteMs after the
    // first.
    const bool held =
        event->isAutoRepeat() || (_lastPicturePaste.isValid() && _lastPicturePaste.elapsed() < heldPasteMs);
    _lastPicturePaste.restart();
    return held;
}

bool ComposerTextField::canInsertFromMimeData(const QMimeData *source) const
{
    return PlainRichTextEdit::canInsertFromMimeData(source) || PlainPaste::holdsPictureOnly(source);
}

void ComposerTextField::insertFromMimeData(const QMimeData *source)
{
    const QImage picture = PlainPaste::pictureWithoutText(source);
    if (picture.isNull())
        PlainRichTextEdit::insertFromMimeData(source);
    else
        Q_EMIT picturePasted(picture);
}

void ComposerTextField::onContentsChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    if (_settingText || added <= 0)
        return;
    const int length = int(toPlainText().size());
    if (length <= _maxTypedLength)
        return;
    // With a limit of 10 and 8 units present, pasting 5 at position 3 gives length 13, room 2 and
    // a cut of 3 units from position 5. Text already over the limit has no room, so the whole
    // insertion goes.
    const int room = qMax(0, _maxTypedLength - (length - added));
    int keep = qMin(room, added);
    const QString text = toPlainText();
    if (keep > 0 && position + keep <= text.size() && text.at(position + keep - 1).isHighSurrogate())
        --keep;
    _cutFrom = position + keep;
    _cutLength = added - keep;
}

void ComposerTextField::onTextChanged()
{
    if (_settingText)
        return;
    if (_cutFrom >= 0 && _cutLength > 0) {
        const int from = _cutFrom;
        const int count = _cutLength;
        _cutFrom = -1;
        _cutLength = 0;
        // Removing the tail fires textChanged again. The flag ends that nested call, so listeners
        // hear once, with the shortened text.
        _settingText = true;
        QTextCursor cursor(document());
        cursor.setPosition(from);
        cursor.setPosition(qMin(from + count, int(toPlainText().size())), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        _settingText = false;
    }
    _caretPlaced = true;
    Q_EMIT composerTextChanged(toPlainText());
}

void ComposerTextField::fitHeight()
{
    updateGeometry();
}

void ComposerTextField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // The document must wrap at the new width first, since sizeHint() takes its height from that
    // layout.
    document()->setTextWidth(viewport()->width());
    updateGeometry();
}

QSize ComposerTextField::sizeHint() const
{
    const int lines = fontMetrics().lineSpacing() * minimumLines;
    const int content = qCeil(document()->size().height());
    return {QTextEdit::sizeHint().width(), qMax(lines, content) + 4};
}

QSize ComposerTextField::minimumSizeHint() const
{
    return sizeHint();
}
