#include "platform/ui/lists/lazy_list_view.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/input/refresh_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

namespace {
constexpr int scrollAnimationMs = 300;
constexpr int pullToRefreshDelta = 240; // two wheel notches past the top
constexpr int maxLayoutPasses = 4;
} // namespace

LazyListView::LazyListView(QWidget *parent)
    : QAbstractScrollArea(parent), _refreshRing(new ProgressRing(this)), _scrollAnimation(new QVariantAnimation(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(40);
    _refreshRing->hide();
    _scrollAnimation->setDuration(scrollAnimationMs);
    _scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setScrollOffset(qRound64(value.toDouble())); });
    connect(_scrollAnimation, &QVariantAnimation::finished, this, [this] {
        jumpToIndex(_scrollTargetIndex, _scrollTargetAlignment);
        Q_EMIT glideEnded();
    });
}

LazyListView::~LazyListView() = default;

void LazyListView::setAdapter(LazyListAdapter *adapter)
{
    releaseAll();
    qDeleteAll(_kindOfRow.keys());
    _kindOfRow.clear();
    _pool.clear();
    _adapter = adapter;
    _offset = 0;
    _heights.reset(0, _estimate);
    reset();
}

void LazyListView::setReversed(bool reversed)
{
    _reversed = reversed;
    relayout();
}

void LazyListView::setEstimatedRowHeight(int height)
{
    _estimate = qMax(1, height);
}

void LazyListView::setOverscan(int pixels)
{
    _overscan = qMax(0, pixels);
    relayout();
}

void LazyListView::setLoadMoreThreshold(int pixels)
{
    _loadMoreThreshold = pixels;
}

void LazyListView::setRefreshHandler(std::function<QCoro::Task<>()> handler)
{
    _refreshHandler = std::move(handler);
    RefreshKeys::setRefreshAction(this, [this] { refresh(); });
}

void LazyListView::setMaxContentWidth(int width)
{
    _maxContentWidth = width;
    fitContentWidth();
}

void LazyListView::resizeEvent(QResizeEvent *event)
{
    fitContentWidth();
    QAbstractScrollArea::resizeEvent(event);
}

// Also called when the viewport changed size: the scroll bar comes and goes
// with the content's height, and the rows stay centred at the cap either way.
void LazyListView::fitContentWidth()
{
    const QScrollBar *bar = verticalScrollBar();
    const int scrollBar = bar->isVisibleTo(this) ? bar->sizeHint().width() : 0;
    const int room = width() - 2 * frameWidth() - scrollBar;
    const int side = _maxContentWidth > 0 ? qMax(0, (room - _maxContentWidth) / 2) : 0;
    if (viewportMargins() != QMargins(side, 0, side, 0))
        setViewportMargins(side, 0, side, 0);
}

// Every row is bound and measured again. Until then the old heights stand in
// for the new ones, so the row at the view's start edge (the top; the bottom
// of a reversed list) keeps its place instead of another row sliding under it.
void LazyListView::reset()
{
    releaseAll();
    _heights.reshape(_adapter ? _adapter->count() : 0);
    _loadMoreArmed = true;
    relayout();
}

// Rows inserted before the first row in view push the content away from the
// start; the view moves with them so what the user reads stays in place. At
// the very start the view stays there and shows the new rows (a new post on
// top of a timeline, a new message at the bottom of a chat). Rows in view
// keep their widgets: those after the insertion are bound again at their new
// indexes.
void LazyListView::notifyInserted(int first, int count)
{
    if (count <= 0)
        return;
    const int anchor = _heights.indexAt(_offset);
    shiftLive(first, count);
    _heights.insert(first, count);
    rebindFrom(first + count);
    if (_offset > 0 && first <= anchor)
        _offset += _heights.sum(first, count);
    if (first + count == _heights.count())
        _loadMoreArmed = true; // a new page at the end: the end may be approached again
    relayout();
}

void LazyListView::notifyRemoved(int first, int count)
{
    if (count <= 0)
        return;
    const int anchor = _heights.indexAt(_offset);
    for (auto it = _live.lower_bound(first); it != _live.end() && it->first < first + count;) {
        release(it->first, it->second);
        it = _live.erase(it);
    }
    shiftLive(first + count, -count);
    const int removedBefore = qBound(0, anchor - first, count);
    _offset -= _heights.sum(first, removedBefore);
    _heights.remove(first, count);
    rebindFrom(first);
    relayout();
}

void LazyListView::notifyChanged(int first, int count)
{
    for (auto it = _live.lower_bound(first); it != _live.end() && it->first < first + count; ++it)
        _adapter->bindRow(it->second, it->first);
    _heights.forget(first, count);
    relayout();
}

qint64 LazyListView::maxScrollOffset() const
{
    return qMax<qint64>(0, _heights.total() - viewport()->height());
}

void LazyListView::setScrollOffset(qint64 offset)
{
    _offset = offset;
    relayout();
}

void LazyListView::jumpToIndex(int index, double alignment)
{
    if (!_adapter || _heights.count() == 0)
        return;
    index = qBound(0, index, _heights.count() - 1);
    // The first pass measures the rows around the target, the second places
    // it with their real heights.
    for (int pass = 0; pass < 2; ++pass) {
        ensureRow(index);
        _offset = targetOffset(index, alignment);
        relayout();
    }
}

void LazyListView::scrollToIndex(int index, double alignment)
{
    if (!_adapter || _heights.count() == 0)
        return;
    index = qBound(0, index, _heights.count() - 1);
    ensureRow(index);
    _scrollTargetIndex = index;
    _scrollTargetAlignment = alignment;
    _scrollAnimation->stop();
    // Offsets are 64-bit, which the animation cannot interpolate: it glides over doubles.
    _scrollAnimation->setStartValue(double(_offset));
    _scrollAnimation->setEndValue(double(targetOffset(index, alignment)));
    _scrollAnimation->start();
}

bool LazyListView::isGliding() const
{
    return _scrollAnimation->state() == QAbstractAnimation::Running;
}

QWidget *LazyListView::rowWidget(int index) const
{
    const auto it = _live.find(index);
    return it == _live.end() ? nullptr : it->second;
}

QList<int> LazyListView::liveIndexes() const
{
    QList<int> indexes;
    for (const auto &[index, row] : _live)
        indexes.append(index);
    return indexes;
}

int LazyListView::rowWidgetCount() const
{
    return int(_kindOfRow.size());
}

void LazyListView::refresh()
{
    if (_refreshHandler && !_refreshing)
        startDetached(runRefresh(), QStringLiteral("list refresh"));
}

QCoro::Task<> LazyListView::runRefresh()
{
    QPointer<LazyListView> self(this);
    auto handler = _refreshHandler;
    _refreshing = true;
    _refreshRing->show();
    _refreshRing->raise();
    std::exception_ptr error;
    try {
        QCoro::Task<> refreshing = handler();
        co_await std::move(refreshing);
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        _refreshing = false;
        _refreshRing->hide();
        Q_EMIT refreshFinished();
    }
    if (error)
        std::rethrow_exception(error);
}

void LazyListView::scrollContentsBy(int, int)
{
    if (_syncingScrollBar)
        return;
    const qint64 value = verticalScrollBar()->value();
    _offset = _reversed ? maxScrollOffset() - value : value;
    relayout();
}

void LazyListView::wheelEvent(QWheelEvent *event)
{
    const bool pullingPastTop = !_reversed && _refreshHandler && _offset == 0 && event->angleDelta().y() > 0;
    if (!pullingPastTop) {
        _pullDistance = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    Q_EMIT pulledPastTop();
    _pullDistance += event->angleDelta().y();
    if (_pullDistance >= pullToRefreshDelta) {
        _pullDistance = 0;
        refresh();
    }
    event->accept();
}

void LazyListView::setRowsTakeFocus(bool take)
{
    _rowsTakeFocus = take;
}

bool LazyListView::focusNextPrevChild(bool next)
{
    // Tab goes down the screen, which in a reversed list is toward its start.
    return focusRowBeside(next != _reversed ? 1 : -1) || QAbstractScrollArea::focusNextPrevChild(next);
}

// Moves the focus from the row that holds it to the nearest row `step` away
// (in the list's order) that takes the focus; false when there is none.
bool LazyListView::focusRowBeside(int step)
{
    const QWidget *focus = QApplication::focusWidget();
    if (!_rowsTakeFocus || !focus)
        return false;
    const auto holder = std::find_if(_live.cbegin(), _live.cend(), [focus](const auto &live) {
        return live.second == focus || live.second->isAncestorOf(focus);
    });
    if (holder == _live.cend())
        return false;
    for (int index = holder->first + step; index >= 0 && index < _heights.count(); index += step) {
        QWidget *row = rowWidget(index);
        if (!row || !isFullyShown(row)) {
            jumpToIndex(index, step > 0 ? 1.0 : 0.0);
            row = rowWidget(index);
        }
        if (row && (row->focusPolicy() & Qt::TabFocus)) {
            row->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool LazyListView::isFullyShown(const QWidget *row) const
{
    return viewport()->rect().contains(row->geometry());
}

bool LazyListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::KeyPress && _rowsTakeFocus) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const bool towardEnd = (key->key() == Qt::Key_Down) != _reversed;
            focusRowBeside(towardEnd ? 1 : -1);
            return true;
        }
    }
    if (event->type() == QEvent::Resize)
        viewportResized();
    else if (event->type() == QEvent::LayoutRequest)
        remeasureLive();
    return QAbstractScrollArea::viewportEvent(event);
}

// A row in view asked for another size: its content changed after it was
// measured (a picture finished loading, a child was shown or hidden, a
// rebound row's new views came up). Rows in view are measured again; the row
// at the start edge keeps its place.
void LazyListView::remeasureLive()
{
    if (_live.empty())
        return;
    for (const auto &[index, row] : _live)
        _heights.forget(index, 1);
    relayout();
}

void LazyListView::viewportResized()
{
    fitContentWidth();
    if (viewport()->width() != _measuredWidth) {
        _measuredWidth = viewport()->width();
        _heights.forgetMeasurements();
    }
    const QSize ring = _refreshRing->sizeHint();
    _refreshRing->setGeometry((width() - ring.width()) / 2, 12, ring.width(), ring.height());
    relayout();
}

void LazyListView::relayout()
{
    if (!_adapter || _heights.count() == 0) {
        releaseAll();
        _offset = 0;
        syncScrollBar();
        return;
    }
    int first = 0;
    int last = -1;
    for (int pass = 0; pass < maxLayoutPasses; ++pass)
        if (measurePass(first, last))
            break;
    releaseOutside(first, last);
    position(first, last);
    syncScrollBar();
    checkLoadMore();
}

// Measures the rows from the one at the view's start edge to the end edge
// plus the overscan, and the overscan before it. Rows measured for the first
// time move the content below them, so the row at the start edge keeps its
// place on screen; a view at the end stays at the end. False when the view
// moved onto rows not measured yet, which needs another pass.
bool LazyListView::measurePass(int &first, int &last)
{
    const qint64 extent = viewport()->height() + _overscan;
    _offset = clampOffset(_offset);
    const qint64 before = _offset;
    const bool atEnd = before > 0 && before == maxScrollOffset();
    const int anchor = _heights.indexAt(_offset);
    const qint64 intoAnchor = _offset - _heights.offsetOf(anchor);

    int index = anchor;
    for (qint64 covered = -intoAnchor; index < _heights.count() && covered < extent; ++index)
        covered += ensureRow(index);
    last = index - 1;

    index = anchor - 1;
    for (qint64 covered = 0; index >= 0 && covered < _overscan; --index)
        covered += ensureRow(index);
    first = index + 1;

    if (atEnd) {
        _offset = maxScrollOffset();
        return _offset == before;
    }
    const qint64 anchored = _heights.offsetOf(anchor) + intoAnchor;
    _offset = clampOffset(anchored);
    return _offset == anchored;
}

// A row is measured whenever it is bound: a widget from the pool shows other
// content than it did, whatever the height remembered for the index.
int LazyListView::ensureRow(int index)
{
    QWidget *row = rowWidget(index);
    if (!row) {
        const int kind = _adapter->kindOf(index);
        QList<QWidget *> &pool = _pool[kind];
        if (pool.isEmpty()) {
            row = _adapter->createRow(kind);
            row->setParent(viewport());
            _kindOfRow.insert(row, kind);
        } else {
            row = pool.takeLast();
        }
        _adapter->bindRow(row, index);
        _live.emplace(index, row);
        _heights.forget(index, 1);
    }
    if (!_heights.isMeasured(index))
        _heights.setMeasured(index, measure(row));
    return _heights.height(index);
}

int LazyListView::measure(QWidget *row) const
{
    row->ensurePolished();
    const int width = viewport()->width();
    const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    return qMax(1, qBound(row->minimumHeight(), height, row->maximumHeight()));
}

void LazyListView::releaseOutside(int first, int last)
{
    for (auto it = _live.begin(); it != _live.end();) {
        if (it->first < first || it->first > last) {
            release(it->first, it->second);
            it = _live.erase(it);
        } else {
            ++it;
        }
    }
}

void LazyListView::shiftLive(int from, int by)
{
    std::map<int, QWidget *> shifted;
    for (const auto &[index, row] : _live)
        shifted.emplace(index >= from ? index + by : index, row);
    _live = std::move(shifted);
}

// Binds the live rows from `first` on to their indexes again; one whose kind
// no longer fits its index goes back to the pool.
void LazyListView::rebindFrom(int first)
{
    for (auto it = _live.lower_bound(first); it != _live.end();) {
        if (_kindOfRow.value(it->second) != _adapter->kindOf(it->first)) {
            release(it->first, it->second);
            it = _live.erase(it);
        } else {
            _adapter->bindRow(it->second, it->first);
            _heights.forget(it->first, 1);
            ++it;
        }
    }
}

void LazyListView::releaseAll()
{
    for (const auto &[index, row] : _live)
        release(index, row);
    _live.clear();
}

void LazyListView::release(int, QWidget *row)
{
    row->hide();
    _pool[_kindOfRow.value(row)].append(row);
}

// When every row already on screen moves by the same distance (a plain
// scroll), the viewport moves its pixels with them and repaints only the strip
// that comes into view; rows that change place differently are repainted
// where they land.
void LazyListView::position(int first, int last)
{
    const int viewHeight = viewport()->height();
    const int width = viewport()->width();
    const auto topOf = [&](int index) {
        const qint64 fromStart = _heights.offsetOf(index) - _offset;
        return int(_reversed ? viewHeight - fromStart - _heights.height(index) : fromStart);
    };
    std::optional<int> shift;
    bool uniform = true;
    for (auto it = _live.lower_bound(first); uniform && it != _live.end() && it->first <= last; ++it) {
        if (it->second->isHidden())
            continue;
        const int moved = topOf(it->first) - it->second->y();
        uniform = !shift || *shift == moved;
        shift = moved;
    }
    if (uniform && shift && *shift != 0)
        viewport()->scroll(0, *shift);
    for (auto it = _live.lower_bound(first); it != _live.end() && it->first <= last; ++it) {
        it->second->setGeometry(0, topOf(it->first), width, _heights.height(it->first));
        if (it->second->isHidden())
            it->second->show();
    }
}

void LazyListView::syncScrollBar()
{
    _syncingScrollBar = true;
    QScrollBar *bar = verticalScrollBar();
    const qint64 max = maxScrollOffset();
    bar->setRange(0, int(max));
    bar->setPageStep(viewport()->height());
    bar->setValue(int(_reversed ? max - _offset : _offset));
    _syncingScrollBar = false;
}

// Asks for more once per approach: entering the zone near the end fires,
// staying in it does not, leaving it (or a new page at the end) arms it again.
void LazyListView::checkLoadMore()
{
    const bool nearEnd = maxScrollOffset() - _offset <= _loadMoreThreshold;
    if (!nearEnd) {
        _loadMoreArmed = true;
    } else if (_loadMoreArmed) {
        _loadMoreArmed = false;
        Q_EMIT loadMoreRequested();
    }
}

qint64 LazyListView::clampOffset(qint64 offset) const
{
    return qBound<qint64>(0, offset, maxScrollOffset());
}

qint64 LazyListView::targetOffset(int index, double alignment) const
{
    const qint64 free = viewport()->height() - _heights.height(index);
    return clampOffset(_heights.offsetOf(index) - qint64(alignment * double(free)));
}
