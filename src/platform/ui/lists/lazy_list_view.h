#pragma once

#include "platform/ui/lists/lazy_list_adapter.h"
#include "platform/ui/lists/row_height_index.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <map>

#include <qcorotask.h>

class ProgressRing;
class QVariantAnimation;

// A vertical list that keeps row widgets only for the rows in view plus a
// margin, recycles them by kind and remembers every measured row height, so
// memory and frame time stay flat however long the list grows and however far
// it is scrolled. A row is measured again whenever it is bound, whenever the
// list's width changes and whenever its content asks for another size (a
// picture that finished loading). Reversed lists (chats) put row 0 at the
// bottom and grow upward. Near the end it asks once for more rows; a refresh
// action (the refresh keys, or pulling past the top with the wheel) runs the
// refresh handler.
class LazyListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int defaultLoadMoreThreshold = 200;

    explicit LazyListView(QWidget *parent = nullptr);
    ~LazyListView() override;

    // The adapter is not owned and must outlive the view or be replaced first.
    void setAdapter(LazyListAdapter *adapter);
    void setReversed(bool reversed);
    bool isReversed() const { return _reversed; }
    void setEstimatedRowHeight(int height);
    void setOverscan(int pixels);
    void setLoadMoreThreshold(int pixels);
    void setRefreshHandler(std::function<QCoro::Task<>()> handler);
    // Rows are at most this wide, centred, however wide the view; the scroll
    // bar stays at the view's edge and the wheel scrolls beside the rows too.
    void setMaxContentWidth(int width);
    // Rows that take the keyboard's focus (a conversation row) are walked in
    // order: Tab and ↓ go to the next such row, Shift+Tab and ↑ to the one
    // before, scrolling it into view; Tab leaves the list after its last row.
    void setRowsTakeFocus(bool take);

    // Tell the view what changed in the adapter's rows.
    void reset();
    void notifyInserted(int first, int count);
    void notifyRemoved(int first, int count);
    void notifyChanged(int first, int count = 1);

    // Distance from the list's start (its bottom when reversed) to the edge of the view.
    qint64 scrollOffset() const { return _offset; }
    qint64 maxScrollOffset() const;
    void setScrollOffset(qint64 offset);
    // Shows the row with its start at `alignment` of the free space: 0 at the
    // view's start edge, 1 at its end edge.
    void jumpToIndex(int index, double alignment = 0.0);
    void scrollToIndex(int index, double alignment = 0.0);
    // A scrollToIndex still moving; glideEnded() follows once its row is in place.
    bool isGliding() const;

    QWidget *rowWidget(int index) const;
    QList<int> liveIndexes() const;
    int rowWidgetCount() const; // live and pooled
    bool isRefreshing() const { return _refreshing; }
    void refresh();

Q_SIGNALS:
    void loadMoreRequested();
    void refreshFinished();
    void glideEnded();
    // The wheel turned toward the start while the list is at its top: the
    // pull a finger makes there, reported at every notch.
    void pulledPastTop();

protected:
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    bool measurePass(int &first, int &last);
    void viewportResized();
    void fitContentWidth();
    void remeasureLive();
    int ensureRow(int index);
    int measure(QWidget *row) const;
    void releaseOutside(int first, int last);
    void shiftLive(int from, int by);
    void rebindFrom(int first);
    void releaseAll();
    void release(int index, QWidget *row);
    void position(int first, int last);
    void syncScrollBar();
    void checkLoadMore();
    qint64 clampOffset(qint64 offset) const;
    qint64 targetOffset(int index, double alignment) const;
    bool focusRowBeside(int step);
    bool isFullyShown(const QWidget *row) const;
    QCoro::Task<> runRefresh();

    LazyListAdapter *_adapter = nullptr;
    RowHeightIndex _heights;
    std::map<int, QWidget *> _live;
    QHash<int, QList<QWidget *>> _pool;
    QHash<QWidget *, int> _kindOfRow;
    qint64 _offset = 0;
    int _estimate = 60;
    int _overscan = 250;
    int _loadMoreThreshold = defaultLoadMoreThreshold;
    int _measuredWidth = -1;
    int _maxContentWidth = 0;
    int _pullDistance = 0;
    bool _reversed = false;
    bool _loadMoreArmed = true;
    bool _syncingScrollBar = false;
    bool _refreshing = false;
    bool _rowsTakeFocus = false;
    std::function<QCoro::Task<>()> _refreshHandler;
    ProgressRing *_refreshRing;
    QVariantAnimation *_scrollAnimation;
    int _scrollTargetIndex = 0;
    double _scrollTargetAlignment = 0;
};
