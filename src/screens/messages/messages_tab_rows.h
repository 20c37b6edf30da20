#pragma once

#include "models/conversation.h"
#include "platform/ui/lists/lazy_list_adapter.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The rows of the messages tab's list: the notification entry, a divider,
// then the conversations that pass the search, or the one view that stands
// in for them (load error, no conversations, no match).
class MessagesTabRows : public LazyListAdapter {
public:
    enum Kind { notificationEntry, divider, tile, empty, noMatch, error };

    struct Actions {
        std::function<void(const Conversation &)> open;
        std::function<void()> openNotifications;
        std::function<void()> retry;
    };

    explicit MessagesTabRows(Actions actions) : _actions(std::move(actions)) {}

    // `error` is shown only while there are no conversations at all.
    void setContent(QList<Conversation> shown, bool anyConversations, std::optional<QString> error);
    void setUnreadNotifications(int count) { _unreadNotifications = count; }

    const QList<Conversation> &shown() const { return _shown; }

    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

    static QString notificationBadgeText(int count);

private:
    QWidget *buildNotificationEntry();

    Actions _actions;
    QList<Conversation> _shown;
    bool _anyConversations = false;
    std::optional<QString> _error;
    int _unreadNotifications = 0;
};
