#pragma once

#include <QWidget>

#include <optional>

class ProgressRing;
class QAbstractButton;
class ElidedLabel;
class QPlainTextEdit;
class QStackedWidget;

// The input bar under a comment list: while a reply target is set, a strip
// "回复 name" with a close button; then the emoji button, the text field
// (grows with its text up to 120 pixels, then scrolls) and the send slot:
// empty while there is nothing to send, a spinner while a comment is being
// sent, else the send button. Enter sends, Shift+Enter starts a new line.
class CommentInputBar : public QWidget {
    Q_OBJECT
public:
    explicit CommentInputBar(QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return _field; }
    QAbstractButton *sendButton() const { return _send; }
    QAbstractButton *emojiButton() const { return _emoji; }
    QAbstractButton *closeReplyButton() const { return _closeReply; }
    ProgressRing *spinner() const { return _spinner; }
    QWidget *replyStrip() const { return _replyStrip; }
    ElidedLabel *replyLabel() const { return _replyLabel; }

    // Replaces the text; the caret goes to its end, where an emoji then lands.
    void setText(const QString &text);
    void setReplyingTo(const std::optional<QString> &name);
    void setSending(bool sending);
    bool hasText() const { return _hasText; }
    // The emoji replaces the selection, else goes in at the caret; the caret
    // ends right after it and the field takes the focus.
    void insertEmoji(const QString &emoji);

Q_SIGNALS:
    void sendRequested(const QString &text);
    void emojiRequested();
    void cancelReplyRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onTextChanged();
    void updateSendSlot();
    void fitFieldHeight();

    QWidget *_replyStrip;
    ElidedLabel *_replyLabel;
    QAbstractButton *_closeReply;
    QAbstractButton *_emoji;
    QPlainTextEdit *_field;
    QStackedWidget *_sendSlot;
    QAbstractButton *_send;
    ProgressRing *_spinner;
    bool _hasText = false;
    bool _sending = false;
};
