/*
 * Draws the row of friend actions and turns presses into signals, without sending anything to a
 * server itself. A call to show() empties the row and builds it anew from the relation and the
 * waiting and blocked flags, so no button outlives a change of state. The add functions append
 * their widgets to the one layout in call order, which is the order on screen. Text buttons are
 * also kept in a list, through which button() finds them by label.
 */
#include "screens/profile/user_profile_action_row.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

namespace {

// Buttons, chip and placeholder share this height, and their corner radius of 18 is half of it,
// which gives fully round ends.
constexpr int controlHeight = 36;
constexpr int gap = 8;

QIcon tintedIcon(const QString &asset, QSize size, const QColor &tint)
{
    return QIcon(SvgIcon::pixmap(asset, size, tint, 2.0));
}

QColor placeholderGrey()
{
    // The values are written as alpha, red, green, blue, so the leading FF means opaque.
    return QColor::fromRgba(AppColors::isDark() ? 0xFF2F3336 : 0xFFEEEEEE);
}

} // namespace

// The row starts with the placeholder, in line with _waiting being true from the start. Its height
// of 44 is that of the more control, the tallest item; the other controls are 36 high.
UserProfileActionRow::UserProfileActionRow(QWidget *parent) : QWidget(parent), _row(new QHBoxLayout(this))
{
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(gap);
    setFixedHeight(44);
    addPlaceholder();
}

// Rebuilds the row by a fixed precedence: waiting beats blocked, and blocked beats the relation. A
// blocked friend whose action still waits for its answer therefore gets the placeholder, then the
// unblock button, and gets the friend buttons only after both flags are false. This overload hides
// QWidget::show() for callers that hold the derived type.
void UserProfileActionRow::show(UserFriendStatus status, bool waiting, bool blocked)
{
    clear();
    _waiting = waiting;
    if (waiting) {
        addPlaceholder();
        return;
    }
    if (blocked) {
        addButton(QStringLiteral("取消屏蔽"), false, 1, &UserProfileActionRow::unblockPressed);
        return;
    }
    switch (status) {
    case UserFriendStatus::none:
        addButton(QStringLiteral("添加好友"), true, 1, &UserProfileActionRow::sendRequestPressed);
        addMoreControl(false);
        break;
    case UserFriendStatus::pending:
        // The stretch factors share out the width left after the more control and the gaps. In a
        // row 360 wide, 44 for the control and two gaps of 8 leave 300, so this button gets 200
        // and the chip 100.
        addButton(QStringLiteral("撤销请求"), false, 2, &UserProfileActionRow::cancelRequestPressed);
        addPendingChip();
        addMoreControl(false);
        break;
    case UserFriendStatus::received:
        addButton(QStringLiteral("接受"), true, 2, &UserProfileActionRow::acceptPressed);
        addButton(QStringLiteral("拒绝"), false, 1, &UserProfileActionRow::rejectPressed);
        addMoreControl(false);
        break;
    case UserFriendStatus::friends: {
        QPushButton *chat = addButton(QStringLiteral("发消息"), false, 2, &UserProfileActionRow::startChatPressed);
        chat->setIcon(
            tintedIcon(QStringLiteral("assets/icons/chat_bubble_outline.svg"), QSize(18, 18), AppColors::accent()));
        chat->setIconSize(QSize(18, 18));
        addButton(QStringLiteral("已互为好友"), false, 1, &UserProfileActionRow::unfriendPressed);
        addMoreControl(true);
        break;
    }
    }
}

// Finds only buttons of the row as it is now, since clear() empties the list before it disposes of
// the widgets. The pending chip, the more control and the placeholder are not in the list.
QPushButton *UserProfileActionRow::button(const QString &text) const
{
    for (const QPointer<QPushButton> &candidate : _buttons)
        if (candidate && candidate->text() == text)
            return candidate;
    return nullptr;
}

QPushButton *UserProfileActionRow::addButton(const QString &text, bool filled, int stretch,
                                             void (UserProfileActionRow::*pressed)())
{
    auto *button = new QPushButton(text, this);
    button->setFixedHeight(controlHeight);
    button->setCursor(Qt::PointingHandCursor);
    // Ignoring the horizontal size hint lets the stretch factors alone decide the width, whatever
    // the length of the label.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The colours are looked up inside the callback, so each run of it uses the theme of that
    // moment. The withdraw button is recognised by its label and gets the secondary text colour; a
    // change of that label has to be made here too.
    followTheme(button, [button, filled, quiet = text == QStringLiteral("撤销请求")] {
        button->setStyleSheet(
            filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 18px; "
                                    "font-size: 14px; font-weight: 600; }")
                         .arg(AppColors::accent().name())
                   : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                    "border-radius: 18px; font-size: 14px; font-weight: 600; }")
                         .arg((quiet ? AppColors::textSecondary() : AppColors::textPrimary()).name(),
                              AppColors::borderLight().name()));
    });
    // A signal is an ordinary member function, so the member pointer handed in by show() can be
    // emitted directly. This lets one function serve buttons that report different signals.
    connect(button, &QPushButton::clicked, this, [this, pressed] { Q_EMIT(this->*pressed)(); });
    _row->addWidget(button, stretch);
    _buttons.append(button);
    return button;
}

void UserProfileActionRow::addPendingChip()
{
    auto *chip = new QWidget(this);
    chip->setObjectName(QStringLiteral("pendingChip"));
    chip->setFixedHeight(controlHeight);
    chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    chip->setAttribute(Qt::WA_StyledBackground);
    // The selector names the chip's object name, which keeps the background off the icon and the
    // label inside it.
    followTheme(chip, [chip] {
        chip->setStyleSheet(QStringLiteral("#pendingChip { background: %1; border-radius: 18px; }")
                                .arg(AppColors::backgroundSecondary().name()));
    });
    auto *line = new QHBoxLayout(chip);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(4);
    // Equal stretches before and after the content keep the icon and the label centred in the
    // chip.
    line->addStretch(1);
    line->addWidget(
        new SvgIconView(QStringLiteral("assets/icons/schedule.svg"), QSize(16, 16), &AppColors::textSecondary, chip));
    auto *label = new PlainLabel(QStringLiteral("等待回应"), chip);
    setFontStyle(label, 13, QFont::DemiBold);
    setTextColor(label, &AppColors::textSecondary);
    line->addWidget(label);
    line->addStretch(1);
    _row->addWidget(chip, 1);
}

void UserProfileActionRow::addMoreControl(bool includeUnfriend)
{
    auto *more = new QPushButton(this);
    more->setObjectName(QStringLiteral("profileRowMore"));
    more->setFixedSize(44, 44);
    more->setCursor(Qt::PointingHandCursor);
    more->setToolTip(QStringLiteral("更多"));
    more->setFlat(true);
    more->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    followTheme(more, [more] {
        more->setIcon(
            tintedIcon(QStringLiteral("assets/icons/more_horiz.svg"), QSize(22, 22), AppColors::textSecondary()));
    });
    more->setIconSize(QSize(22, 22));
    PointerMenus::bindMenuButton(more);
    // The flag is fixed when the control is built. It is true only in the friends row, so the menu
    // request always matches the relation that was drawn.
    connect(more, &QPushButton::clicked, this, [this, includeUnfriend] { Q_EMIT morePressed(includeUnfriend); });
    _row->addWidget(more, 0);
}

void UserProfileActionRow::addPlaceholder()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("actionPlaceholder"));
    box->setFixedHeight(controlHeight);
    box->setAttribute(Qt::WA_StyledBackground);
    followTheme(box, [box] {
        box->setStyleSheet(QStringLiteral("#actionPlaceholder { background: %1; border-radius: 18px; }")
                               .arg(placeholderGrey().name()));
    });
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new ProgressRing(box, 20, 2);
    spinner->setColor(AppColors::accent());
    line->addWidget(spinner, 0, Qt::AlignCenter);
    _row->addWidget(box, 1);
}

// Empties the layout but leaves the widgets alive until control returns to the event loop. Each
// widget is hidden first, as it would otherwise stay visible beside the new row until its
// deletion. takeAt() hands over the layout item, which must be deleted here; that does not delete
// the widget it held.
void UserProfileActionRow::clear()
{
    _buttons.clear();
    // Later: the pressed button may be the one asking for the new row.
    while (QLayoutItem *item = _row->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}
