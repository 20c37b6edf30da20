#pragma once

#include "platform/ui/lists/lazy_list_adapter.h"

#include <QStringList>
#include <QWidget>

class LazyListView;
class ListPageBody;

// The search tab's recent searches: a "最近搜索" header with "清除全部", then
// one row per entry (a history icon and the text), or a faded history icon
// over "暂无搜索记录" while there are none. Rows are known by their index, so
// equal texts stay apart. A row is removed with its end button (where a
// phone would swipe it away). The panel only shows the list; the tab owns it.
class SearchHistoryPanel : public QWidget, private LazyListAdapter {
    Q_OBJECT
public:
    explicit SearchHistoryPanel(QWidget *parent = nullptr);
    ~SearchHistoryPanel() override;

    void setEntries(const QStringList &entries);
    // "list" or "empty".
    QString kind() const;
    LazyListView *list() const;

Q_SIGNALS:
    void entryTapped(int index);
    void entryRemoved(int index);
    void clearAllRequested();

private:
    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

    ListPageBody *_body;
    QStringList _entries;
};
