#pragma once

#include "platform/providers/provider_subscription.h"
#include "platform/ui/lists/lazy_list_adapter.h"
#include "providers/community/community_list_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class AppBar;
class ListPageBody;
class ProviderContainer;
class QLineEdit;
class QToolButton;

// The community square: an introduction, the signed-in user's communities as
// a horizontal row and the discovered communities below (the featured list,
// or the results of a search typed into the bar). Every community opens its
// page. The lists come from the square's shared state, found through the
// provider container the screen is placed under; the screen starts a fresh
// load each time it opens, on a pull or F5, on "重新加载" and when search mode
// ends. UI thread only.
class CommunityListScreen : public QWidget, private LazyListAdapter {
    Q_OBJECT
public:
    static const QString title; // "Karvo 社群广场"

    explicit CommunityListScreen(QWidget *parent = nullptr);
    ~CommunityListScreen() override;

    bool isSearchMode() const { return _searchMode; }
    QLineEdit *searchField() const { return _field; }
    QToolButton *searchButton() const { return _searchButton; }
    QToolButton *createButton() const { return _createButton; }
    ListPageBody *body() const { return _body; }
    // "error" or "list".
    QString bodyKind() const;

    void toggleSearchMode();

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Kind { heroRow, mineRow, headerRow, communityRow, skeletonRow, emptyRow };

    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

    void _buildBody(const CommunityListState &state);
    QWidget *_buildHeroHeader();
    QWidget *_buildMyCommunitiesSection();
    QWidget *_buildMyCommunityCard(const Community &community);
    QWidget *_buildDiscoveryHeader();
    QWidget *_buildDiscoveryItem();
    QWidget *_buildDiscoverySkeleton();
    QWidget *_buildEmptyDiscoveryState();
    void _bindDiscoveryItem(QWidget *row, const Community &community);
    void loadInitial();
    void submitSearch();
    void openCommunity(qint64 communityId);

    QPointer<ProviderContainer> _container;
    ProviderSubscription _subscription;
    CommunityListState _state;
    bool _searchMode = false;
    AppBar *_bar;
    QLineEdit *_field;
    QToolButton *_searchButton;
    QToolButton *_createButton;
    ListPageBody *_body;
};
