#include "screens/messages/messages_tab_rows.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/theme/theme_follower.h"
#include "widgets/chat/karvo_conversation_tile.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/thin_divider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int fixedRows = 2; // the notification entry and the divider
// Shared by buildNotificationEntry, which names the badge, and bindRow, which looks it up. If the
// two names differed, the count would silently stop showing.
const QString entryBadgeName = QStringLiteral("notification_badge");

// A stand-in view placed `top` pixels down in a row of its own.
QWidget *placed(QWidget *view, int top)
{
    auto *row = new QWidget;
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(24, top, 24, 48);
    column->addWidget(view);
    return row;
}

} // namespace

void MessagesTabRows::setContent(QList<Conversation> shown, bool anyConversations, std::optional<QString> error)
{
    _shown = std::move(shown);
    _anyConversations = anyConversations;
    // An error is kept only when no conversations are held. If a reload fails with 5 held, the
    // error is dropped, and a search that hides all 5 still ends in noMatch.
    _error = anyConversations ? std::nullopt : std::move(error);
}

QString MessagesTabRows::notificationBadgeText(int count)
{
    // 99 is written out as it is; 100 and above become 99+.
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

int MessagesTabRows::count() const
{
    return fixedRows + (_shown.isEmpty() ? 1 : int(_shown.size()));
}

int MessagesTabRows::kindOf(int index) const
{
    if (index == 0)
        return notificationEntry;
    if (index == 1)
        return divider;
    // The order of these checks sets the priority: tiles come before an error, and an error before
    // the two empty views.
    if (!_shown.isEmpty())
        return tile;
    if (_error)
        return error;
    return _anyConversations ? noMatch : empty;
}

QWidget *MessagesTabRows::createRow(int kind)
{
    switch (kind) {
    case notificationEntry:
        return buildNotificationEntry();
    case divider:
        return new ThinDivider;
    case tile: {
        auto *row = new KarvoConversationTile;
        // The conversation is read at the time of the tap, so a tile that has been bound again
        // opens the one it shows now.
        QObject::connect(row, &KarvoConversationTile::tapped, row, [this, row] {
            if (_actions.open)
                _actions.open(row->conversation());
        });
        return row;
    }
    case empty:
        return placed(new EmptyStateWidget(QStringLiteral("assets/icons/chat_bubble_outline.svg"),
                                           QStringLiteral("暂无会话"), QStringLiteral("开始和好友聊天吧")),
                      80);
    case noMatch:
        return placed(new EmptyStateWidget(QStringLiteral("assets/icons/search_off.svg"),
                                           QStringLiteral("没有找到相关会话"), QStringLiteral("换个关键词试试")),
                      80);
    // Takes the error kind. The message stays blank here, because a row is created for a kind;
    // bindRow puts in the current error.
    default:
        return placed(new ErrorStateWidget(
                          QString(),
                          [this] {
            if (_actions.retry)
                _actions.retry();
                          }),
                      120);
    }
}

void MessagesTabRows::bindRow(QWidget *row, int index)
{
    switch (kindOf(index)) {
    case notificationEntry:
        // A count of zero clears the text, so the badge never reads 0.
        if (auto *badge = row->findChild<Badge *>(entryBadgeName))
            badge->setText(_unreadNotifications > 0 ? notificationBadgeText(_unreadNotifications) : QString());
        break;
    case tile:
        // Tiles start at index 2, so index 2 reads _shown.at(0) and index 6 reads _shown.at(4).
        // The unchecked cast relies on the row having been created for the tile kind.
        static_cast<KarvoConversationTile *>(row)->setConversation(_shown.at(index - fixedRows));
        break;
    case error:
        // The row is the plain wrapper made by placed, so the error view has to be searched for
        // among its children.
        if (auto *view = row->findChild<ErrorStateWidget *>())
            view->message()->setText(_error.value_or(QString()));
        break;
    default:
        break;
    }
}

QWidget *MessagesTabRows::buildNotificationEntry()
{
    auto *entry = new QPushButton;
    entry->setObjectName(QStringLiteral("notification_entry"));
    entry->setCursor(Qt::PointingHandCursor);
    entry->setFlat(true);
    entry->setMinimumHeight(68);
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *icon =
        new SvgIconView(QStringLiteral("assets/icons/notifications_outlined.svg"), QSize(26, 26), AppColors::accent());
    auto *iconDisc = new QWidget;
    iconDisc->setFixedSize(48, 48);
    auto *discLayout = new QHBoxLayout(iconDisc);
    discLayout->setContentsMargins(0, 0, 0, 0);
    discLayout->addWidget(icon, 0, Qt::AlignCenter);
    row->addWidget(iconDisc);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("通知消息"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto *subtitle = new QLabel(QStringLiteral("点赞、评论、好友请求等通知"));
    QFont small = subtitle->font();
    small.setPixelSize(13);
    subtitle->setFont(small);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto *badge = new Badge(QColor::fromRgba(0xFFF91880));
    badge->setObjectName(entryBadgeName);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto *chevron = new SvgIconView(QStringLiteral("assets/icons/chevron_right.svg"), QSize(20, 20));
    row->addWidget(chevron);
    // Mouse events pass through these children to the button, so the whole entry hovers and clicks
    // as one. The attribute also covers a widget's own children, which takes in the icon inside
    // the disc.
    for (QWidget *child :
         {static_cast<QWidget *>(iconDisc), static_cast<QWidget *>(title), static_cast<QWidget *>(subtitle),
          static_cast<QWidget *>(badge), static_cast<QWidget *>(chevron)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    followTheme(entry, [entry, title, subtitle, chevron, iconDisc] {
        entry->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; background: transparent; }"
                                            " QPushButton:hover { background: %1; }")
                                 .arg(AppColors::backgroundSecondary().name()));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textPrimary().name()));
        subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
        chevron->setTint(AppColors::textTertiary());
        // The disc is the accent at 12 percent opacity. HexArgb is needed because the plain name()
        // drops the alpha, and the 24 pixel radius is half of the fixed 48, which makes a circle.
        QColor disc = AppColors::accent();
        disc.setAlphaF(0.12f);
        iconDisc->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;").arg(disc.name(QColor::HexArgb)));
    });
    // The connection ends with the button but captures this adapter, so the adapter has to live as
    // long as the entry can be clicked.
    QObject::connect(entry, &QPushButton::clicked, entry, [this] {
        if (_actions.openNotifications)
            _actions.openNotifications();
    });
    return entry;
}
