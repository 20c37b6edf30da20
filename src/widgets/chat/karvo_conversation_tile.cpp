/*
 * Shows one conversation as a row and can be given another at any time. setConversation() is the
 * way in: it stores a copy, rebuilds the avatar only if what it is drawn from has changed,
 * refreshes the texts, and ends in applyColours(), which a theme change also uses. The stored
 * unread state drives the badge, title weight, text colours and background tint together. Mouse
 * and keyboard both end in the same tapped() signal.
 */
#include "widgets/chat/karvo_conversation_tile.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/focus_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "utils/image_utils.h"
#include "utils/time_ago_refresh.h"
#include "widgets/chat/karvo_conversation_helpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

namespace {

const QString groupsIcon = QStringLiteral("assets/icons/groups_outlined.svg");
constexpr int avatarSide = 2 * KarvoConversationTile::avatarRadius;

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// A round tinted disc with the groups icon: a community without a picture,
// or the stand-in while its picture fails.
QWidget *communityDisc()
{
    auto *disc = new QLabel;
    disc->setFixedSize(avatarSide, avatarSide);
    disc->setAlignment(Qt::AlignCenter);
    disc->setPixmap(SvgIcon::pixmap(groupsIcon, QSize(24, 24), AppColors::accent()));
    // The colour is written with its alpha, which a plain name() would drop, leaving a solid disc.
    // A radius of half the side makes the square label round.
    disc->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                            .arg(withAlpha(AppColors::accent(), 0.12).name(QColor::HexArgb))
                            .arg(KarvoConversationTile::avatarRadius));
    return disc;
}

// What the avatar is drawn from: a recycled row keeps its avatar while this stays the same.
QStringList avatarKey(const Conversation &c)
{
    if (c.isCommunity())
        return {c.type, c.communityAvatar.value_or(QString())};
    if (!c.otherUser)
        return {c.type};
    // The names belong to the key because the whole user is handed to the avatar builder, so a
    // renamed user gets a new avatar even when the picture address is the same.
    return {c.type, QString::number(c.otherUser->id), c.otherUser->avatarUrl.value_or(QString()), c.otherUser->username,
            c.otherUser->displayName.value_or(QString())};
}

} // namespace

// The labels and the badge start without a parent; the tile takes them over when the nested
// layouts join its row layout. No avatar exists yet: the first setConversation() puts it in front
// of the texts.
KarvoConversationTile::KarvoConversationTile(QWidget *parent)
    : QWidget(parent), _row(new QHBoxLayout(this)), _title(new ElidedLabel), _time(new QLabel),
      _preview(new ElidedLabel), _badge(new Badge(AppColors::accent()))
{
    setCursor(Qt::PointingHandCursor);
    // A Tab stop for the keyboard; a click opens the chat and leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    _row->setContentsMargins(16, 12, 16, 12);
    _row->setSpacing(12);

    QFont titleFont = font();
    titleFont.setPixelSize(16);
    _title->setFont(titleFont);
    QFont small = font();
    small.setPixelSize(12);
    _time->setFont(small);
    _time->setTextFormat(Qt::PlainText);
    QFont previewFont = font();
    previewFont.setPixelSize(14);
    _preview->setFont(previewFont);
    _badge->setMinimumSize(20, 20);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(_title, 1);
    top->addWidget(_time);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(_preview, 1);
    bottom->addWidget(_badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addLayout(top);
    texts->addLayout(bottom);
    _row->addLayout(texts, 1);
    followTheme(this, [this] { applyColours(); });
}

QString KarvoConversationTile::unreadText(qint64 count)
{
    // 99 is shown as it is; from 100 on the text stays "99+".
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void KarvoConversationTile::setConversation(const Conversation &conversation)
{
    // Must run before the stored conversation is overwritten, since it compares the old key with
    // the new one. A tile without an avatar, as on its first use, counts as changed.
    const bool sameAvatar = _avatar && avatarKey(_conversation) == avatarKey(conversation);
    _conversation = conversation;
    if (!sameAvatar) {
        // Deleting the old avatar also takes it out of the row layout, so the new one can go in at
        // position 0.
        delete _avatar;
        _avatar = buildAvatar();
        // Lets presses and releases on the picture reach the tile, which answers the tap itself.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _row->insertWidget(0, _avatar, 0, Qt::AlignVCenter);
    }
    _title->setText(karvoConversationTitle(conversation));
    _preview->setText(karvoConversationPreview(conversation));
    TimeAgoRefresh::follow(_time, conversation.lastMessageAt,
                           [time = _time](const QString &ago) { time->setText(ago); });
    _time->setVisible(conversation.lastMessageAt.has_value());
    _badge->setText(isUnread() ? unreadText(conversation.unreadCount) : QString());
    // Starts from the label's current font, so the pixel size set in the constructor survives and
    // only the weight changes.
    QFont titleFont = _title->font();
    titleFont.setWeight(isUnread() ? QFont::Bold : QFont::Medium);
    _title->setFont(titleFont);
    // Needed on each new conversation, not just on a theme change: a recycled row may go from
    // unread to read, and its colours and tint depend on that.
    applyColours();
}

QWidget *KarvoConversationTile::buildAvatar() const
{
    if (!_conversation.isCommunity())
        return ImageUtils::buildAvatar(_conversation.otherUser, avatarRadius);
    // An address of blanks counts as no picture and gets the plain disc.
    const QString avatar = _conversation.communityAvatar.value_or(QString()).trimmed();
    if (avatar.isEmpty())
        return communityDisc();
    return ImageUtils::buildCircularRemoteImage(ImageUtils::resolveUrl(avatar), withAlpha(AppColors::accent(), 0.12),
                                                communityDisc());
}

void KarvoConversationTile::applyColours()
{
    // Changes a single role in a copy of the label's palette, so its other colours stay as they
    // were.
    const auto colourOf = [](QWidget *label, const QColor &colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    colourOf(_title, AppColors::textPrimary());
    _time->setStyleSheet(
        QStringLiteral("color: %1;").arg((isUnread() ? AppColors::accent() : AppColors::textTertiary()).name()));
    colourOf(_preview, isUnread() ? AppColors::textPrimary() : AppColors::textSecondary());
    // The unread tint is painted by the tile itself, so recolouring the labels alone would not
    // bring it up to date.
    update();
}

void KarvoConversationTile::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // The tint goes down first and the focus ring over it; the child labels are painted after
    // both.
    if (isUnread())
        painter.fillRect(rect(), withAlpha(AppColors::accent(), 0.05));
    FocusRing::paint(painter, this, AppColors::accent(), 0);
}

void KarvoConversationTile::keyPressEvent(QKeyEvent *event)
{
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // The keypad's Enter carries the keypad modifier, so that one is masked out. Enter with Ctrl,
    // Shift or Alt is not taken and goes to the base class.
    if (!opens || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Repeats from a held key are swallowed here, so one long press opens the chat once.
    if (!event->isAutoRepeat())
        Q_EMIT tapped();
}

void KarvoConversationTile::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void KarvoConversationTile::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void KarvoConversationTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the row cancels the tap. Directly connected slots run before the base
    // call below, so they must not delete the tile on the spot; deleteLater() is fine.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}
