#pragma once

#include "models/conversation.h"
#include "platform/providers/provider_subscription.h"
#include "screens/messages/messages_tab_rows.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

class CollapsingTabHeader;
class ConversationSkeleton;
class KarvoHeaderSearchBar;
class LazyListView;
class ProviderContainer;
class QAction;
class QLabel;
class QStackedWidget;

// The third tab of the home screen: the user's conversations from the
// conversation list state, filtered locally by the search field, with the
// notification entry on top, pull-to-refresh (F5 or pulling past the top),
// and skeleton, error, empty and no-match views. A tapped row warms its
// messages and opens the chat; returning reloads the list. The tab finds the
// application's provider container once it is placed in the window; the
// search text is its only own state.
class MessagesTab : public QWidget {
    Q_OBJECT
public:
    explicit MessagesTab(QWidget *parent = nullptr);
    ~MessagesTab() override;

    KarvoHeaderSearchBar *searchBar() const { return _ui.searchBar; }
    LazyListView *list() const { return _ui.list; }
    ConversationSkeleton *skeleton() const { return _ui.skeleton; }
    CollapsingTabHeader *header() const { return _ui.header; }
    QLabel *refreshNotice() const { return _ui.refreshNotice; }
    const QString &searchQuery() const { return _searchQuery; }
    const MessagesTabRows &rows() const { return _rows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Ui {
        CollapsingTabHeader *header = nullptr;
        KarvoHeaderSearchBar *searchBar = nullptr;
        QAction *clearSearch = nullptr;
        QStackedWidget *body = nullptr;
        ConversationSkeleton *skeleton = nullptr;
        LazyListView *list = nullptr;
        QLabel *refreshNotice = nullptr;
    };

    void buildUi();
    void attachTo(ProviderContainer &container);
    QCoro::Task<> startUp();
    void _preloadRecentChatMessages();
    void showState();
    void setSearchQuery(const QString &text);
    void onScrolled(int value);
    void _openConversation(const Conversation &conversation);
    static QCoro::Task<> openAndReload(QPointer<MessagesTab> self, Conversation conversation);
    void openNotifications();
    void applyColours();

    Ui _ui;
    MessagesTabRows _rows;
    QString _searchQuery;
    QPointer<ProviderContainer> _container;
    ProviderSubscription _conversations;
    ProviderSubscription _unreadNotifications;
    ProviderSubscription _barVisible;
    ProviderSubscription _session;
    int _lastScrollValue = 0;
    QCoro::Task<> _onRefresh();
    friend class MessagesTabTestAccess;
};
