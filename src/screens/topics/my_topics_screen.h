#pragma once

#include "models/topic.h"
#include "platform/ui/lists/lazy_list_adapter.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

#include <qcorotask.h>

class ListPageBody;
class QTabBar;
class QStackedWidget;

// "我的话题": the topics the signed-in user follows and the topics the user
// has used in own posts, on two tabs, each loaded once per opening (and again
// through "重试") and failing on its own. A row shows a coloured "#" badge,
// the name, the counts and a chevron; a tap opens the topic's posts.
class MyTopicsScreen : public QWidget {
    Q_OBJECT
public:
    enum TabIndex { followedTab = 0, referencedTab = 1 };

    explicit MyTopicsScreen(QWidget *parent = nullptr);
    ~MyTopicsScreen() override;

    QTabBar *tabBar() const { return _tabBar; }
    const QList<Topic> &topics(int tab) const { return _lists.at(tab).topics; }
    const std::optional<QString> &error(int tab) const { return _lists.at(tab).error; }
    bool isLoading(int tab) const { return _lists.at(tab).loading; }
    // "loading", "error", "empty" or "list".
    QString bodyKind(int tab) const;
    ListPageBody *body(int tab) const { return _lists.at(tab).body; }

private:
    class Rows;
    struct List {
        QList<Topic> topics;
        bool loading = true;
        std::optional<QString> error;
        ListPageBody *body = nullptr;
        Rows *rows = nullptr;
    };

    void render(int tab);
    void _navigateToTopicPosts(const Topic &topic);

    std::array<List, 2> _lists;
    QTabBar *_tabBar;
    QStackedWidget *_pages;
    QCoro::Task<> _loadAll();
    QCoro::Task<> _load(int tab);
    // "12 篇帖子 · 5 人关注", one part alone, or "暂无内容".
    static QString _buildTopicSubtitle(const Topic &topic);
    // The badge colour of a colour text; the default blue without one.
    static QColor _parseColor(const std::optional<QString> &color);
    friend class MyTopicsScreenTestAccess;
};
