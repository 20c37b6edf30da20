#include "screens/chat/chat_input_field.h"

#include <QKeyEvent>
#include <QTextBlock>

ChatInputField::ChatInputField(QWidget *parent) : PlainTextField(parent)
{
    setPlaceholderText(QStringLiteral("发一条私信"));
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!_quiet) {
            _everPlaced = true;
            Q_EMIT userEdited(toPlainText());
        }
    });
    fitHeight();
}

void ChatInputField::setTextQuietly(const QString &text, int cursorPosition)
{
    _quiet = true;
    setPlainText(text);
    _quiet = false;
    if (cursorPosition >= 0) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(std::min<int>(cursorPosition, int(text.size())));
        setTextCursor(cursor);
        _everPlaced = true;
    }
}

QSize ChatInputField::sizeHint() const
{
    const int line = fontMetrics().lineSpacing();
    const int lines = std::max(1, int(document()->size().height()));
    const int height = std::min(maxBoxHeight, lines * line + 2 * int(document()->documentMargin()) + 4);
    return QSize(200, height);
}

void ChatInputField::fitHeight()
{
    setFixedHeight(sizeHint().height());
}

void ChatInputField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        Q_EMIT sendRequested();
        return;
    }
    PlainTextField::keyPressEvent(event);
}

void ChatInputField::focusInEvent(QFocusEvent *event)
{
    _everPlaced = true;
    PlainTextField::focusInEvent(event);
}
