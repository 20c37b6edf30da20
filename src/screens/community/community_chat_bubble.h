#pragma once

#include <QJsonObject>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// One row of the community group chat: a recalled notice, a system notice, or
// a bubble with (for others' rows) the sender's avatar and name, an optional
// quote, the body (text, picture, video tile or shared post), the time and,
// for the user's own failed rows, the reason with "重试". Server texts are
// drawn as plain text; pictures load only from http(s) addresses. A row
// widget is rebound to other rows as the list scrolls.
//
// Long press is the right button (or a press held for half a second) on a
// desktop: on the bubble it opens the message menu, on the avatar it mentions
// the sender.
class CommunityChatBubble : public QWidget {
    Q_OBJECT
public:
    explicit CommunityChatBubble(QWidget *parent = nullptr);

    void setRow(const QJsonObject &row, bool isMine);
    const QJsonObject &row() const { return _row; }
    bool isMine() const { return _isMine; }

    // "HH:mm" of the instant in the machine's zone; empty for anything unreadable.
    static QString formatTime(const QJsonValue &createdAt);
    // The first of the sender's display name, the row's sender name and the
    // sender's user name that is not blank; "用户" when none is.
    static QString senderName(const QJsonObject &row);

Q_SIGNALS:
    void avatarLongPressed();
    void longPressed();
    void retryClicked();
    void quoteTapped(std::optional<qint64> quotedId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildBubble();
    QWidget *buildBody(const QString &type, const QString &content, const QString &media);
    QWidget *buildQuote();
    QWidget *buildImage(const QString &url);
    QWidget *buildVideo(const QString &url);
    QWidget *buildPostCard();
    QWidget *buildSenderAvatar(const QString &name, const QString &url);
    QWidget *buildNotice(const QString &text, bool pill);
    void watchLongPress(QWidget *widget);
    void applyBubbleWidth();

    QJsonObject _row;
    bool _isMine = false;
    QVBoxLayout *_column;
    QWidget *_content = nullptr;
    QWidget *_bubble = nullptr;
    QWidget *_avatar = nullptr;
    QWidget *_quote = nullptr;
    QWidget *_postCard = nullptr;
};
