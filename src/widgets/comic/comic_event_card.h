#pragma once

#include "models/comic_event.h"

#include <QWidget>

#include <functional>

#include <qcorotask.h>

class AvatarView;
class ComicFollowPill;
class ElidedLabel;
class QLabel;
class QVBoxLayout;

// One convention event in a list: the publisher's avatar, the name, a status
// badge ("我发布的" in the user's own list) and the follower count, the
// pictures (one across the width, or a row the wheel moves sideways), place, dates,
// tickets, tags and the follow button, which the event's owner does not get.
// A tap and a tap on a picture run the owner's actions (the owner opens the
// event's page and the picture viewer); without one they do nothing.
//
// The follow button either hands the tap to the owner, who changes the event
// and binds it again, or follows by itself: the change shows at once and is
// undone silently when the server refuses, one request at a time. Binding the
// same event again keeps the card's own follow values unless the new event's
// differ from the previous binding's. Recycled rows bind another event.
class ComicEventCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onTap{};
        std::function<void(const QStringList &pictureUrls, int index)> onOpenPicture{};
        std::function<void()> onToggleFollow{};
        bool isMine = false;
    };

    explicit ComicEventCard(QWidget *parent = nullptr);
    ComicEventCard(const ComicEvent &event, Options options, QWidget *parent = nullptr);

    void bind(const ComicEvent &event, Options options);

    const ComicEvent &event() const { return _event; }
    bool isFollowed() const { return _isFollowed; }
    qint64 followCount() const { return _followCount; }
    bool isBusy() const { return _busy; }
    // The picture URLs the gallery shows, in order.
    QStringList pictureUrls() const;

    QLabel *badge() const { return _badge; }
    QLabel *followers() const { return _followers; }
    ComicFollowPill *followButton() const { return _follow; }
    AvatarView *avatar() const { return _avatar; }
    QWidget *gallery() const { return _gallery; }
    ElidedLabel *placeText() const { return _place; }
    ElidedLabel *dateText() const { return _dates; }
    ElidedLabel *ticketText() const { return _ticket; }
    QWidget *tagsView() const { return _tags; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyColours();
    void showFollow();
    void rebuildGallery();
    void rebuildTags();
    void openPicture(int index);

    ComicEvent _event;
    Options _options;
    bool _isFollowed = false;
    qint64 _followCount = 0;
    bool _busy = false;
    quint64 _binding = 0;

    QVBoxLayout *_column;
    AvatarView *_avatar;
    ElidedLabel *_name;
    QLabel *_badge;
    QLabel *_followers;
    QWidget *_gallery = nullptr;
    QWidget *_placeRow = nullptr;
    ElidedLabel *_place;
    ElidedLabel *_dates;
    ElidedLabel *_ticket;
    QWidget *_tags = nullptr;
    QWidget *_actionRow;
    ComicFollowPill *_follow;
    QWidget *_divider;
    QCoro::Task<> _handleToggleFollow();
    friend class ComicEventCardTestAccess;
};
