/*
 * Draws the head of the own profile in two halves: cover, avatar, badges and online dot are placed
 * by hand in placeCoverParts, while the text lines run through a column layout that starts below
 * them. build creates the lasting widgets once; each present call refills them from a User and a
 * View, and replaces the cover picture, avatar picture and identity section only when their
 * remembered key or labels changed. The online dot bypasses present and follows the channel's
 * signal. Taps on watched widgets reach eventFilter, which turns them into the header's signals.
 */
#include "screens/profile/own_profile_header.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/byte_picture_view.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/overlays/busy_layer.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "services/chat/chat_message_channel.h"
#include "utils/app_date_utils.h"
#include "utils/image_utils.h"
#include "widgets/identity/profile_identity_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int avatarRadius = 40;
constexpr int ringWidth = 4;
// The ring adds 4 px on each side of an 80 px picture, so the avatar is 2 * (40 + 4) = 88 px
// square.
constexpr int headerAvatarSide = 2 * (avatarRadius + ringWidth);
constexpr int avatarHang = 40; // below the cover's bottom edge
// The text column starts at 180 + 56 = 236 px, 16 px below the ring's bottom edge at 180 + 40 =
// 220 px.
constexpr int avatarBand = 56; // room under the cover for the hanging avatar
constexpr int dotSide = 14;
constexpr int badgeSide = 26;
const QColor headerFailureRed = QColor::fromRgba(0xFFF44336);

// Asked both for the height sum and for the label's visibility, so the reserved room and the shown
// line agree. An unset showEmail counts as no.
bool showsEmail(const User &user)
{
    return !user.email.isEmpty() && user.showEmail.value_or(false);
}

// The dark band over the cover area of a user without a cover picture.
class DarkBand : public QWidget {
public:
    // Taps pass through to the cover area, which is the widget eventFilter compares against.
    explicit DarkBand(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor::fromRgba(0xFF2A2A2A));
        gradient.setColorAt(1, QColor::fromRgba(0xFF1A1A1A));
        painter.fillRect(rect(), gradient);
    }
};

// A filled circle with a white icon in it: the edit badges.
class Badge : public QWidget {
public:
    Badge(const QColor &fill, QWidget *parent) : QWidget(parent), _fill(fill)
    {
        setFixedSize(badgeSide, badgeSide);
        setCursor(Qt::PointingHandCursor);
        auto *icon = new SvgIconView(QStringLiteral("assets/icons/edit.svg"), QSize(14, 14), Qt::white, this);
        // Makes the badge itself the target of a tap on its icon, so the filter installed on the
        // badge recognises it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->move((badgeSide - 14) / 2, (badgeSide - 14) / 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_fill);
        // The half-pixel inset keeps the smoothed edge of the circle inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor _fill;
};

// The white ring the avatar sits in.
class AvatarRing : public QWidget {
public:
    explicit AvatarRing(QWidget *parent) : QWidget(parent) { setFixedSize(headerAvatarSide, headerAvatarSide); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(rect()));
    }
};

// This client's own real-time connection: green "在线" while connected, grey "离线" otherwise.
class ConnectionDot : public QWidget {
public:
    ConnectionDot(ChatMessageChannel &channel, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ownOnlineDot"));
        setFixedSize(dotSide, dotSide);
        // The signal reports changes from now on, so the present state has to be read once here.
        setOnline(channel.isConnected());
        // With the dot as context object, the connection ends when the dot is destroyed, even if
        // the channel lives on.
        QObject::connect(&channel, &ChatMessageChannel::connectionStream, this,
                         [this](bool connected) { setOnline(connected); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(_online ? QColor::fromRgba(0xFF4CAF50) : QColor::fromRgba(0xFF9E9E9E));
        // A 2 px pen is centred on the outline, so an inset of 1 px keeps the whole white border
        // within the 14 px widget.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    void setOnline(bool online)
    {
        _online = online;
        setToolTip(online ? QStringLiteral("在线") : QStringLiteral("离线"));
        update();
    }

    bool _online = false;
};

// A label has no click signal of its own. The filter object receives its mouse events and must
// recognise the label by pointer, as OwnProfileHeader::eventFilter does.
QLabel *clickableLabel(QWidget *parent, QObject *filter)
{
    auto *label = new PlainLabel(parent);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(filter);
    return label;
}

} // namespace

int OwnProfileHeader::expandedHeight(const User &user)
{
    // A shown email adds 24 to the base of 454. With email, role labels and a bio the sum is 478 +
    // 12 + 44 = 534; with none of them 454 is raised to the minimum of 460. A new line in the
    // column needs its share here, or the fixed height will squeeze the others.
    int height = showsEmail(user) ? 478 : 454;
    if (!user.verifiedRoleLabels.isEmpty())
        height += 12;
    if (!user.bio.value_or(QString()).isEmpty())
        height += 44;
    return qBound(460, height, 560);
}

QString OwnProfileHeader::coverUrl(const User &user)
{
    const QString url = ImageUtils::resolveUrl(user.coverPhotoUrl);
    // An empty address stays empty instead of gaining a stamp, so callers can still test it for
    // "no cover".
    return url.isEmpty() ? url : ImageUtils::_cacheBustUrl(url, user.coverCacheTs);
}

OwnProfileHeader::OwnProfileHeader(ChatMessageChannel &channel, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ownProfileHeader"));
    build();
    // The dot is a child of the header, not of the ring, so placeCoverParts has to position and
    // raise it, and can do so only once it exists.
    _dot = new ConnectionDot(channel, this);
    placeCoverParts();
}

void OwnProfileHeader::build()
{
    _coverArea = new QWidget(this);
    _coverArea->setObjectName(QStringLiteral("ownCoverArea"));
    _coverArea->installEventFilter(this);
    auto *coverStack = new QVBoxLayout(_coverArea);
    coverStack->setContentsMargins(0, 0, 0, 0);
    _coverBusy = buildBusyLayer(QStringLiteral("上传中…"), 0, this);
    _coverEdit = new Badge(QColor(0, 0, 0, 120), this);
    _coverEdit->setObjectName(QStringLiteral("coverEditBadge"));
    _coverEdit->installEventFilter(this);

    _avatarFrame = new AvatarRing(this);
    _avatarFrame->setObjectName(QStringLiteral("ownAvatar"));
    _avatarFrame->setCursor(Qt::PointingHandCursor);
    _avatarFrame->installEventFilter(this);
    _avatarEdit = new Badge(AppColors::accent(), this);
    _avatarEdit->setObjectName(QStringLiteral("avatarEditBadge"));
    _avatarEdit->installEventFilter(this);

    auto *column = new QVBoxLayout(this);
    // The cover and avatar are outside this layout; the top margin of 236 px is what keeps the
    // text from running under them.
    column->setContentsMargins(16, coverHeight + avatarBand, 16, 8);
    column->setSpacing(6);
    _name = new PlainLabel(this);
    setFontStyle(_name, 22, QFont::Bold);
    column->addWidget(_name);
    _handle = new PlainLabel(this);
    setFontStyle(_handle, 14);
    column->addWidget(_handle);
    _email = new PlainLabel(this);
    setFontStyle(_email, 13);
    column->addWidget(_email);
    // Holds the section's place in the column while present deletes and recreates the section
    // itself.
    _identityHolder = new QWidget(this);
    auto *identityLine = new QVBoxLayout(_identityHolder);
    identityLine->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_identityHolder);
    _bio = new PlainLabel(this);
    _bio->setWordWrap(true);
    setFontStyle(_bio, 15);
    column->addWidget(_bio);

    auto *joinLine = new QHBoxLayout;
    joinLine->setSpacing(6);
    auto *calendar = new SvgIconView(QStringLiteral("assets/icons/calendar_today.svg"), QSize(14, 14),
                                     &AppColors::textSecondary, this);
    joinLine->addWidget(calendar);
    _joined = new PlainLabel(this);
    setFontStyle(_joined, 13);
    joinLine->addWidget(_joined, 1);
    column->addLayout(joinLine);

    // The page order is a contract with present and texts: 0 is the spinner, 1 the counters, 2 the
    // retry text.
    _stats = new QStackedWidget(this);
    _stats->setFixedHeight(24);
    _statsRing = new ProgressRing(nullptr, 16, 2);
    auto *ringHolder = new QWidget;
    auto *ringLine = new QHBoxLayout(ringHolder);
    ringLine->setContentsMargins(0, 0, 0, 0);
    ringLine->addWidget(_statsRing);
    ringLine->addStretch(1);
    _stats->addWidget(ringHolder);
    auto *counters = new QWidget;
    auto *counterLine = new QHBoxLayout(counters);
    counterLine->setContentsMargins(0, 0, 0, 0);
    counterLine->setSpacing(20);
    _friends = clickableLabel(counters, this);
    _friends->setObjectName(QStringLiteral("ownFriendCount"));
    _likes = new PlainLabel(counters);
    for (QLabel *label : {_friends, _likes})
        setFontStyle(label, 14, QFont::Bold);
    counterLine->addWidget(_friends);
    counterLine->addWidget(_likes);
    counterLine->addStretch(1);
    _stats->addWidget(counters);
    auto *errorHolder = new QWidget;
    auto *errorLine = new QHBoxLayout(errorHolder);
    errorLine->setContentsMargins(0, 0, 0, 0);
    _statsError = clickableLabel(errorHolder, this);
    _statsError->setText(QStringLiteral("加载失败，点击重试"));
    setFontStyle(_statsError, 14);
    setTextColor(_statsError, headerFailureRed);
    errorLine->addWidget(_statsError);
    errorLine->addStretch(1);
    _stats->addWidget(errorHolder);
    column->addWidget(_stats);
    column->addStretch(1);

    // The retry text is left out because its red is the same in every theme.
    followTheme(this, [this] {
        setTextColor(_name, &AppColors::textPrimary);
        setTextColor(_bio, &AppColors::textPrimary);
        for (QLabel *label : {_friends, _likes})
            setTextColor(label, &AppColors::textPrimary);
        for (QLabel *label : {_handle, _email, _joined})
            setTextColor(label, &AppColors::textSecondary);
        _statsRing->setColor(AppColors::accent());
    });
}

void OwnProfileHeader::present(const User &user, const View &view)
{
    // The tab bar is a separate row below, so its 48 px come off: a total of 460 gives a header of
    // 412 px.
    setFixedHeight(expandedHeight(user) - tabBarHeight);
    showCover(user, view);
    showAvatar(user);

    const QString displayName = user.displayName.value_or(QString());
    _name->setText(displayName.isEmpty() ? user.username : displayName);
    _handle->setText(QStringLiteral("@") + user.username);
    _email->setText(user.email);
    _email->setVisible(showsEmail(user));
    // The null check matters on the first call: a user without labels equals the initial empty
    // list, and the section would otherwise not be built.
    if (!_identity || _identityLabels != user.verifiedRoleLabels) {
        delete _identity;
        _identityLabels = user.verifiedRoleLabels;
        _identity = new ProfileIdentitySection(
            _identityLabels, true, [this] { Q_EMIT identityManagePressed(); }, _identityHolder);
        _identityHolder->layout()->addWidget(_identity);
    }
    const QString bio = user.bio.value_or(QString());
    _bio->setText(bio);
    _bio->setVisible(!bio.isEmpty());
    _joined->setText(user.createdAt ? AppDateUtils::formatTimeAgo(user.createdAt) + QStringLiteral(" 加入")
                                    : QStringLiteral("已加入"));

    _friends->setText(QString::number(view.friendCount) + QStringLiteral(" 位好友"));
    _likes->setText(QString::number(view.likeCount) + QStringLiteral(" 个喜欢"));
    // Loading wins over an earlier error, so a retry shows the spinner again instead of the old
    // failure.
    _stats->setCurrentIndex(view.statsLoading ? 0 : (view.profileError ? 2 : 1));
}

void OwnProfileHeader::showCover(const User &user, const View &view)
{
    const bool hasCover = !user.coverPhotoUrl.value_or(QString()).isEmpty();
    // The key names the source of the picture. Bytes of a newly picked cover win over the stored
    // address, and the dark band comes last. While the key stays the same the widget is kept, so
    // repeated present calls, such as those after a like, don't load the cover again.
    QString key;
    if (view.localCoverBytes)
        key =
            QStringLiteral("bytes:%1").arg(qHashBits(view.localCoverBytes->constData(), view.localCoverBytes->size()));
    else if (hasCover)
        key = QStringLiteral("url:") + coverUrl(user);
    else
        key = QStringLiteral("none");
    if (key != _coverKey) {
        _coverKey = key;
        // Deleting the widget also takes it out of the layout, so the new picture is the only item
        // there.
        delete _coverPicture;
        if (view.localCoverBytes)
            _coverPicture = new BytePictureView(*view.localCoverBytes, false);
        else if (hasCover)
            _coverPicture = ImageUtils::buildPostImage(coverUrl(user), coverHeight);
        else
            _coverPicture = new DarkBand(nullptr);
        _coverPicture->setObjectName(QStringLiteral("ownCoverPicture"));
        _coverPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
        _coverArea->layout()->addWidget(_coverPicture);
    }
    // Follows the stored cover and not the local preview, because a tap opens the stored one.
    _coverArea->setCursor(hasCover ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _coverBusy->setVisible(view.coverUploading);
    placeCoverParts();
}

void OwnProfileHeader::showAvatar(const User &user)
{
    // The stamp is part of the key, so a new upload under an unchanged address still replaces the
    // picture. A changed name does so too.
    const QString key = ImageUtils::_cacheBustUrl(ImageUtils::resolveUrl(user.avatarUrl), user.avatarCacheTs)
                        + QLatin1Char('|') + user.displayName.value_or(user.username);
    if (key == _avatarKey)
        return;
    _avatarKey = key;
    delete _avatarPicture;
    _avatarPicture = ImageUtils::buildAvatar(user, avatarRadius, _avatarFrame);
    _avatarPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The 4 px offset centres the 80 px picture in the 88 px frame and leaves the ring visible
    // around it.
    _avatarPicture->move(ringWidth, ringWidth);
    // A child added to a parent that is already on screen stays hidden until it is shown, and no
    // layout does that here.
    _avatarPicture->show();
}

void OwnProfileHeader::placeCoverParts()
{
    _coverArea->setGeometry(0, 0, width(), coverHeight);
    _coverBusy->setGeometry(0, 0, width(), coverHeight);
    _coverEdit->move(width() - 16 - badgeSide, 16);
    // 180 + 40 - 88 = 132, so the ring covers 48 px of the cover and hangs 40 px below it.
    const int avatarTop = coverHeight + avatarHang - headerAvatarSide;
    _avatarFrame->move(16, avatarTop);
    // The dot lands at x = 16 + 88 - 14 - 4 = 86 and y = 132 + 88 - 14 - 4 = 202, in the ring's
    // lower right. It is null until the constructor has made it.
    if (_dot)
        _dot->move(16 + headerAvatarSide - dotSide - 4, avatarTop + headerAvatarSide - dotSide - 4);
    _avatarEdit->move(16 + headerAvatarSide - badgeSide + 2, avatarTop - 2);
    // The order of these calls sets the stacking: the busy layer covers the picture, while badges,
    // avatar and dot stay above the busy layer.
    _coverArea->lower();
    _coverBusy->raise();
    _coverEdit->raise();
    _avatarFrame->raise();
    if (_dot)
        _dot->raise();
    _avatarEdit->raise();
}

void OwnProfileHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCoverParts();
}

bool OwnProfileHeader::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release counts as a tap. The event type is checked first because the cast
    // is valid only for mouse events.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == _coverArea)
            Q_EMIT coverPressed();
        else if (watched == _coverEdit)
            Q_EMIT coverEditPressed();
        else if (watched == _avatarFrame)
            Q_EMIT avatarPressed();
        else if (watched == _avatarEdit)
            Q_EMIT avatarEditPressed();
        else if (watched == _friends)
            Q_EMIT friendsPressed();
        else if (watched == _statsError)
            Q_EMIT statsRetryPressed();
    }
    // The event is passed on after the signal, so the watched widget still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

QStringList OwnProfileHeader::texts() const
{
    QStringList shown;
    // isHidden looks at the label's own flag, so the result does not depend on whether the header
    // is on screen.
    for (QLabel *label : {_name, _handle, _email, _bio, _joined})
        if (!label->isHidden())
            shown.append(label->text());
    switch (_stats->currentIndex()) {
    case 1:
        shown << _friends->text() << _likes->text();
        break;
    case 2:
        shown << _statsError->text();
        break;
    // The spinner page has no text to report.
    default:
        break;
    }
    return shown;
}
