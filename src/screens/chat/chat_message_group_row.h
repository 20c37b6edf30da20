#pragma once

#include "models/user.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_message_grouping.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class MessageHighlightWrapper;
class QVBoxLayout;
class SendStatusIcon;

// One run of one sender's messages in the chat room: the other party's
// avatar at the bottom left (kept in place but hidden where the run does not
// show it), then the bubbles, each in a highlight wrapper, with the delivery
// line under an own failed message and under the newest own run's last
// message. A recycled row is rebound to another run with bind().
class ChatMessageGroupRow : public QWidget {
    Q_OBJECT
public:
    struct Context {
        bool own = false;
        bool newestGroup = false;
        std::optional<User> otherUser{};
        std::optional<qint64> highlightMessageId{};
        QSet<qint64> heartedIds{};
        int windowWidth = 400;
        // Small copies of the pictures being sent, by client message id.
        QHash<QString, QImage> localPictures{};
    };
    // What the bubbles ask the chat room for.
    struct Actions {
        std::function<void(const Message &)> showMenu;
        std::function<void(qint64)> toggleHeart;
        std::function<void(qint64)> quoteTapped;
        std::function<void(qint64)> retryImage;
        std::function<void(const Message &)> retryMessage;
        std::function<void(const QString &)> openImage;
        std::function<void(qint64)> openPost;
        std::function<void()> highlightEnded;
        // A flash was cut short: the row was bound to other messages before it ran out.
        std::function<void()> highlightLeft;
    };

    explicit ChatMessageGroupRow(Actions actions, QWidget *parent = nullptr);

    void bind(const ChatMessageGrouping::MessageGroup &group, const Context &context);

    QList<ChatBubble *> bubbles() const;
    QList<MessageHighlightWrapper *> wrappers() const { return _wrappers; }
    // Delivery lines shown, in message order.
    QList<SendStatusIcon *> statusLines() const;
    QWidget *avatar() const { return _avatar; }
    int topSpacing() const;

private:
    Actions _actions;
    QVBoxLayout *_outer;
    QVBoxLayout *_column;
    QWidget *_avatarSlot;
    QWidget *_avatar = nullptr;
    std::optional<qint64> _avatarUserId;
    QList<MessageHighlightWrapper *> _wrappers;
    QList<qint64> _wrapperIds;
    QList<QWidget *> _extras;
};
