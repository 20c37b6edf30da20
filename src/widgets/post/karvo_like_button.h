#pragma once

#include "widgets/post/karvo_post_action_button.h"

class KarvoAnimatedLikeIcon;

// The like button of a post's action bar: an animated heart, filled and pink
// with a pink count while liked, outlined in the neutral colour otherwise.
// Turning liked plays the heart's pulse; unliking switches at once.
class KarvoLikeButton : public KarvoPostActionButton {
    Q_OBJECT
public:
    static constexpr QRgb likedRgb = 0xFFF91880;

    KarvoLikeButton(bool isLiked, qint64 likeCount, std::function<void()> onTap, QWidget *parent = nullptr);

    KarvoAnimatedLikeIcon *heart() const;
    // The same button with new values; turning liked plays the pulse.
    void setLiked(bool isLiked, qint64 likeCount);

protected:
    void changeEvent(QEvent *event) override;
};
