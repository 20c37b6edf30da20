#pragma once

#include "models/message.h"

#include <QImage>
#include <QWidget>

class QLabel;

// One message of a chat room as drawn inside its group: a pill for a recalled
// message, a centred line for a system message, otherwise a bubble (the
// user's own in the accent colour, the other party's on the surface colour)
// holding an optional quote block and the body by type: text, a picture with
// its upload and failure states (the picked picture's own copy shows while it
// uploads, and stands in while the uploaded one loads, at the same size), a
// shared-post card, or a media line. Corners
// on the sender's side shrink where the bubble touches a neighbour of its
// group. Right-click (the desktop's long press) asks for the message menu and
// a double click toggles the local heart; a recalled message reacts to
// neither. The bubble only reports; the chat room acts.
class ChatBubble : public QWidget {
    Q_OBJECT
public:
    // The side of a picture's square.
    static constexpr int pictureSide = 240;

    struct Placement {
        bool own = false;
        int groupSize = 1;
        bool first = true; // the oldest message of its group, drawn topmost
        bool last = true;
        bool hearted = false;
        int maxWidth = 280; // 70 % of the window
        int windowWidth = 400;
        QImage localPicture{}; // the small copy of a picture this user is sending, when there is one
    };

    ChatBubble(const Message &message, const Placement &placement, QWidget *parent = nullptr);

    const Message &message() const { return _message; }
    bool isRecalledPill() const { return _message.isRecalled; }
    // The sender-side corner radii, top then bottom.
    std::pair<int, int> senderCornerRadii() const;
    QLabel *heartBadge() const { return _heart; }

    // The picture reference of an image message: mediaUrl, else content, else empty.
    static QString pictureReference(const Message &message);
    // The title of a shared post: the trimmed content, else "查看帖子 #" and the related id.
    static QString postTitle(const Message &message);

Q_SIGNALS:
    void menuRequested(const Message &message);
    void heartToggled(qint64 messageId);
    void quoteTapped(qint64 quoteMessageId);
    void imageRetryRequested(qint64 messageId);
    void imageOpened(const QString &url);
    void postOpened(qint64 postId);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildRecalled();
    void buildSystem();
    void buildBubble();
    QWidget *buildQuotePreview();
    QWidget *buildBody(const QColor &textColour);
    QWidget *_buildImageBubble();
    QWidget *buildUploadingPicture(double progress);
    QWidget *_buildMediaBubble(const QColor &textColour);
    QWidget *_buildPostCardBubble();

    Message _message;
    Placement _placement;
    QWidget *_frame = nullptr;
    QLabel *_heart = nullptr;
};
