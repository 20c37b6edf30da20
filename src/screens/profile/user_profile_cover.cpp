/*
 * Paints the top of a profile in layers: the cover picture or a gradient at the back, the framed
 * avatar over its lower edge, and the online light above both. The constructor places the avatar
 * and the light once at fixed offsets from the left, while resizeEvent stretches only the cover to
 * the new width. Mouse releases on the cover and the avatar frame are caught by one event filter
 * and become signals.
 */
#include "screens/profile/user_profile_cover.h"

#include "utils/image_utils.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int ringWidth = 4;
// The outer width of the ring: 2 * (44 + 4) = 96.
constexpr int avatarSide = 2 * (UserProfileCover::avatarRadius + ringWidth);
constexpr int avatarHang = 40; // below the cover's bottom edge
constexpr int dotSide = 16;
// The avatar reaches 40 below the cover, so 16 of this band stay free beneath it, and the whole
// widget is 180 + 56 = 236 high.
constexpr int avatarBand = 56; // the room below the cover into which the avatar hangs

// The band shown where a user has no cover picture.
class GradientBand : public QWidget {
public:
    explicit GradientBand(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor::fromRgba(0xFF667EEA));
        gradient.setColorAt(1, QColor::fromRgba(0xFF764BA2));
        painter.fillRect(rect(), gradient);
    }
};

// The avatar's white ring with its soft shadow.
class AvatarFrame : public QWidget {
public:
    // The margin around the 96 wide ring holds the shadow. The widest shadow disc spans 0 to 104
    // both across and down, which fits the frame of 104 by 106.
    explicit AvatarFrame(QWidget *parent) : QWidget(parent) { setFixedSize(avatarSide + 8, avatarSide + 10); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(4, 2, avatarSide, avatarSide);
        // Four faint discs, largest first, lie on top of each other, so the shadow is densest near
        // the ring and fades outwards. The added 2 shifts them down, which makes the shadow fall
        // below the ring.
        for (int blur = 4; blur >= 1; --blur) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 6));
            painter.drawEllipse(ring.adjusted(-blur, -blur + 2, blur, blur + 2));
        }
        // The ring is a full white disc; the avatar laid over it leaves only its outer 4 pixels in
        // sight.
        painter.setBrush(Qt::white);
        painter.drawEllipse(ring);
    }
};

// The online light: green or grey with a white border.
class OnlineDot : public QWidget {
public:
    OnlineDot(bool online, QWidget *parent) : QWidget(parent), _online(online) { setFixedSize(dotSide, dotSide); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2.5));
        painter.setBrush(_online ? QColor::fromRgba(0xFF4CAF50) : QColor::fromRgba(0xFF9E9E9E));
        // A pen is centred on the outline, so the inset is half its width of 2.5. Without it the
        // border would be cut off at the widget's edge.
        painter.drawEllipse(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25));
    }

private:
    bool _online;
};

} // namespace

// A missing URL and an empty one both count as no picture, and the two flags later decide whether
// a press is reported.
UserProfileCover::UserProfileCover(const User &user, bool showOnlineDot, QWidget *parent)
    : QWidget(parent), _hasCover(!user.coverPhotoUrl.value_or(QString()).isEmpty()),
      _hasAvatar(!user.avatarUrl.value_or(QString()).isEmpty())
{
    setObjectName(QStringLiteral("userProfileCover"));
    setFixedHeight(coverHeight + avatarBand);
    _cover = _hasCover ? ImageUtils::buildPostImage(user.coverPhotoUrl, coverHeight, ImageUtils::fill, this)
                       : new GradientBand(this);
    _cover->setObjectName(QStringLiteral("profileCoverPicture"));
    _cover->installEventFilter(this);
    if (_hasCover)
        _cover->setCursor(Qt::PointingHandCursor);

    _avatarFrame = new AvatarFrame(this);
    _avatarFrame->setObjectName(QStringLiteral("profileAvatar"));
    QWidget *avatar = ImageUtils::buildAvatar(user, avatarRadius, _avatarFrame);
    // The ring starts at 4, 2 within the frame, so a further 4 puts the avatar exactly inside it.
    avatar->move(4 + ringWidth, 2 + ringWidth);
    // Lets presses on the picture reach the frame, since the event filter watches the frame and
    // not the avatar.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    _avatarFrame->installEventFilter(this);
    if (_hasAvatar)
        _avatarFrame->setCursor(Qt::PointingHandCursor);
    // The frame's own margin is taken off so that the ring itself starts at x = 16. The frame's
    // top is 180 + 40 - 96 - 2 = 122, which puts the ring between 124 and 220.
    _avatarFrame->move(16 - 4, coverHeight + avatarHang - avatarSide - 2);

    if (showOnlineDot) {
        _dot = new OnlineDot(user.isOnline.value_or(false), this);
        _dot->setObjectName(QStringLiteral("profileOnlineDot"));
        // Gives the point 92, 200: the light's right and bottom edges lie 4 inside those of the
        // ring, at 112 and 220.
        const QPoint avatarCorner(16 + avatarSide - dotSide - 4, coverHeight + avatarHang - dotSide - 4);
        _dot->move(avatarCorner);
    }
}

// Only watches: after a signal the event still goes on to the widget. The flags are checked again
// here, so the gradient band and an avatar without a picture report nothing.
bool UserProfileCover::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == _cover && _hasCover)
            Q_EMIT coverPressed();
        else if (watched == _avatarFrame && _hasAvatar)
            Q_EMIT avatarPressed();
    }
    return QWidget::eventFilter(watched, event);
}

void UserProfileCover::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _cover->setGeometry(0, 0, width(), coverHeight);
    // Keeps the cover behind the avatar and the light, which overlap it.
    _cover->lower();
}
