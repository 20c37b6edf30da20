#pragma once

#include "models/user.h"
#include "platform/providers/provider_subscription.h"
#include "providers/blocking/blocked_users_state.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <qcorotask.h>

class CallbackListAdapter;
class LazyListView;
class ProviderContainer;
class ListPageBody;

// The users the signed-in user has blocked, each with a button that undoes
// the block. Shows the blocked-users state of the provider container it is
// placed under (found when first shown) and acts through its notifier; it
// keeps no data of its own. Rows already shown stay through a reload and a
// failed reload; the error view shows only when there is nothing to list.
class BlockedUsersScreen : public QWidget {
    Q_OBJECT
public:
    explicit BlockedUsersScreen(QWidget *parent = nullptr);
    ~BlockedUsersScreen() override;

    // What the body shows, for tests: "progress", "error", "empty" or "list".
    QString bodyKind() const;
    QWidget *body() const;
    LazyListView *list() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _buildBody(const BlockedUsersState &state);
    void bindRow(QWidget *row, int index);

    QPointer<ProviderContainer> _container;
    ProviderSubscription _subscription;
    BlockedUsersState _state;
    std::unique_ptr<CallbackListAdapter> _adapter;
    ListPageBody *_body;
    QCoro::Task<> _unblock(User user);
};
