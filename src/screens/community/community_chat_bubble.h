#pragma once

#include <QJsonObject>
#include <QWidget>

#include <optional>

class AvatarView;
class BubbleTextLabel;
class NetworkImageView;
class QBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QTimer;
class QVBoxLayout;
class RoundedBubbleBox;

// One row of the community group chat: a recalled notice, a system notice, or
// a bubble with (for others' rows) the sender's avatar and name, an optional
// quote, the body (text, picture, video tile or shared post), the time and,
// for the user's own failed rows, the reason with "重试". Server texts are
// drawn as plain text; pictures load only from http(s) addresses.
//
// A row widget is rebound to other rows as the list scrolls: it builds each of
// its views the first time a row needs it and afterwards only refills, shows
// and hides them, so binding a row creates no widget and parses no style.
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

    int heightForWidth(int width) const override;

Q_SIGNALS:
    void avatarLongPressed();
    void longPressed();
    void retryClicked();
    void quoteTapped(std::optional<qint64> quotedId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void bind();
    void bindNotice(const QString &text, bool system);
    void bindBubble();
    void bindAvatar();
    void bindQuote(Qt::Alignment side);
    void bindBody(Qt::Alignment side);
    void bindText(const QString &content);
    void bindImage(const QString &url);
    void bindVideo(const QString &url);
    void bindPostCard();
    void bindFailure();
    void buildLine();
    void addToBubble(QWidget *view);
    void showBody(QWidget *body, Qt::Alignment side);
    void forgetViews();
    void applyBubbleWidth(int rowWidth);

    QJsonObject _row;
    bool _isMine = false;
    bool _bound = false;
    QVBoxLayout *_column;
    QTimer *_hold;
    bool _holdFired = false;
    bool _holdOnAvatar = false;
    QPoint _holdStart;

    // Built when a row first needs them; null until then.
    QLabel *_notice = nullptr;
    QWidget *_line = nullptr;
    QBoxLayout *_lineLayout = nullptr;
    AvatarView *_avatar = nullptr;
    RoundedBubbleBox *_bubble = nullptr;
    QVBoxLayout *_bubbleColumn = nullptr;
    QLabel *_name = nullptr;
    QSpacerItem *_nameGap = nullptr;
    QSpacerItem *_timeGap = nullptr;
    QLabel *_time = nullptr;
    QWidget *_quoteHolder = nullptr;
    QWidget *_quote = nullptr;
    QLabel *_quoteText = nullptr;
    QWidget *_body = nullptr;
    BubbleTextLabel *_text = nullptr;
    NetworkImageView *_image = nullptr;
    QWidget *_video = nullptr;
    QLabel *_videoAddress = nullptr;
    QWidget *_postCard = nullptr;
    NetworkImageView *_postCover = nullptr;
    QLabel *_postKind = nullptr;
    QLabel *_postTitle = nullptr;
    QLabel *_postHint = nullptr;
    QWidget *_failure = nullptr;
    QLabel *_failureText = nullptr;
    QPushButton *_retry = nullptr;
};
