/*
 * Lists blocked users and lets each row lift its block. The first show finds the provider
 * container and subscribes; from then on each state delivered goes to _buildBody, which copies it
 * to _state and swaps the body between ring, error, empty notice and list. Row binding, the row
 * buttons and _unblock read that same copy. A click runs _unblock, which calls the notifier and
 * posts a notice; the list itself changes only when a new state arrives.
 */
#include "screens/profile/settings/blocked_users_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/lists/callback_list_adapter.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/blocking/blocking_providers.h"
#include "widgets/pill_action_button.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/list_page_body.h"
#include "widgets/user_list_row.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace {

const QColor blockedListSuccessGreen(0x4C, 0xAF, 0x50);
const QColor blockedListFailureRed(0xF4, 0x43, 0x36);

QString nameOf(const User &user)
{
    return user.displayName && !user.displayName->isEmpty() ? *user.displayName : user.username;
}

} // namespace

BlockedUsersScreen::BlockedUsersScreen(QWidget *parent) : QWidget(parent), _body(new ListPageBody)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(QStringLiteral("已屏蔽用户")));
    column->addWidget(_body, 1);
    _adapter = std::make_unique<CallbackListAdapter>([this] { return int(_state.users.size()); },
                                                     [this] {
        auto *row = new UserListRow(22);
        auto *button = new PillActionButton(QStringLiteral("取消屏蔽"), &AppColors::accent);
        button->setObjectName(QStringLiteral("unblock"));
        row->trailing()->addWidget(button, 0, Qt::AlignVCenter);
        // The index is read at click time, because bindRow can give the same widget another user;
        // the range check covers a list that has shrunk since the row was bound.
        connect(button, &QAbstractButton::clicked, this, [this, row] {
            const int index = row->property("index").toInt();
            if (index >= 0 && index < _state.users.size())
                startDetached(_unblock(_state.users.at(index)), QStringLiteral("unblock"));
        });
        return row;
    },
                                                     [this](QWidget *row, int index) { bindRow(row, index); });
    // F5 anywhere on the page, the empty and failed views included.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] {
        if (LazyListView *shown = list())
            shown->refresh();
        else if (_container)
            startDetached(_container->readNotifier(blockedUsersProvider).load(),
                          QStringLiteral("blocked users reload"));
    });
}

BlockedUsersScreen::~BlockedUsersScreen()
{
    // Members are destroyed before QWidget deletes its children, so without this line _adapter
    // would be gone while the list still existed.
    delete _body; // the list goes before the adapter it reads from
}

QString BlockedUsersScreen::bodyKind() const
{
    return _body->kind();
}

QWidget *BlockedUsersScreen::body() const
{
    return _body->current();
}

LazyListView *BlockedUsersScreen::list() const
{
    return _body->list();
}

void BlockedUsersScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows after the first keep the existing subscription. A show that finds no container leaves
    // _container null, so the next one looks again.
    if (_container)
        return;
    _container = ProviderContainer::of(this);
    if (!_container)
        return;
    _subscription = _container->listen(
        blockedUsersProvider, [this](const BlockedUsersState &state) { _buildBody(state); }, true);
}

void BlockedUsersScreen::_buildBody(const BlockedUsersState &state)
{
    _state = state;
    // Only a load with nothing to list shows the ring: with 3 users already present, a reload
    // falls through this test and the next two and reaches the list.
    if (state.isLoading && state.users.isEmpty()) {
        if (_body->kind() != QLatin1String("progress")) {
            auto *holder = new QWidget;
            auto *center = new QVBoxLayout(holder);
            center->addWidget(new ProgressRing, 0, Qt::AlignCenter);
            _body->show(holder, QStringLiteral("progress"));
        }
        return;
    }
    if (state.error && state.users.isEmpty()) {
        // The retry callback holds a guarded pointer, so pressing the button after the container
        // is gone does nothing.
        QPointer<ProviderContainer> container = _container;
        _body->show(new ErrorStateWidget(
                        *state.error,
                        [container] {
            if (container)
                startDetached(container->readNotifier(blockedUsersProvider).load(),
                              QStringLiteral("blocked users retry"));
                        }),
                    QStringLiteral("error"));
        return;
    }
    if (state.users.isEmpty()) {
        _body->show(new EmptyStateWidget(QStringLiteral("assets/icons/block.svg"), QStringLiteral("暂无已屏蔽用户"),
                                         QStringLiteral("你屏蔽的用户会显示在这里")),
                    QStringLiteral("empty"));
        return;
    }
    QPointer<ProviderContainer> container = _container;
    _body->showList(_adapter.get(), 68, [container]() -> QCoro::Task<> {
        if (!container)
            co_return;
        auto loading = container->readNotifier(blockedUsersProvider).load();
        co_await std::move(loading);
    });
}

void BlockedUsersScreen::bindRow(QWidget *widget, int index)
{
    auto *row = static_cast<UserListRow *>(widget);
    const User &user = _state.users.at(index);
    // The click handler reads this back to find the user, so it has to be set on each bind.
    row->setProperty("index", index);
    // The last argument is true for every row but the last: with 3 users, indexes 0 and 1 give
    // true and index 2 gives false.
    row->bind(user, nameOf(user), QStringLiteral("@") + user.username, std::nullopt, index + 1 < _state.users.size());
    auto *button = row->findChild<PillActionButton *>(QStringLiteral("unblock"));
    // Set on each bind in both directions, so a row reused for another user does not keep the
    // earlier one's loading look.
    button->setLoading(_state.unblockingUserIds.contains(user.id));
}

// Takes the user by value: the list in _state can be replaced while the request runs, and the name
// is still needed for the notice.
QCoro::Task<> BlockedUsersScreen::_unblock(User user)
{
    if (!_container || _state.unblockingUserIds.contains(user.id))
        co_return;
    QPointer<BlockedUsersScreen> self(this);
    auto unblocking = _container->readNotifier(blockedUsersProvider).unblock(user.id);
    const BlockActionResult result = co_await std::move(unblocking);
    // The screen can be destroyed during the wait; the request has then been made, and only the
    // notice is skipped.
    if (!self)
        co_return;
    const SnackBarRequest notice =
        result.success ? SnackBarRequest{QStringLiteral("已取消屏蔽 ") + nameOf(user), blockedListSuccessGreen}
                       : SnackBarRequest{result.message && !result.message->isEmpty() ? *result.message
                                                                                      : QStringLiteral("取消屏蔽失败"),
                                         blockedListFailureRed};
    SnackBarHost::of(this).show(notice);
}
