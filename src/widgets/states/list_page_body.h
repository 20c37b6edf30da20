#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include <qcorotask.h>

class LazyListAdapter;
class LazyListView;
class QVBoxLayout;

// The body of a list page, which shows one thing at a time: a loading
// view, an error, an empty view or the list itself. The list is kept while
// the body stays a list (so its scroll position survives reloads) and is
// built anew otherwise. A replaced view leaves on the next event-loop turn,
// so a button or pull inside it may be what caused the change.
class ListPageBody : public QWidget {
    Q_OBJECT
public:
    explicit ListPageBody(QWidget *parent = nullptr);
    ~ListPageBody() override;

    // What is shown: the kind given with it, and the view (the list for "list").
    QString kind() const { return _kind; }
    QWidget *current() const { return _current; }
    LazyListView *list() const { return _list; }

    void show(QWidget *view, const QString &kind);
    // Shows the adapter's rows (refreshed when the list is already shown);
    // pulling the list runs `refresh`, and its indicator stays until that ends.
    void showList(LazyListAdapter *adapter, int estimatedRowHeight, std::function<QCoro::Task<>()> refresh);

private:
    QVBoxLayout *_column;
    QWidget *_current = nullptr;
    QString _kind;
    LazyListView *_list = nullptr;
};
