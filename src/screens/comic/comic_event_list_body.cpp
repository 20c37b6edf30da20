/*
 * Keeps a list view in step with a paged event notifier. A state change runs render, which copies
 * the state into _shown, picks the view and tells the list which rows changed. The list then reads
 * rows back through the adapter methods, which answer from _shown and not from the notifier, so
 * the copy must be updated before the list is notified. Scrolling feeds two things: requests for
 * the next page and the visibility of the floating top button.
 */
#include "screens/comic/comic_event_list_body.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/floating_action_button.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "screens/post/image_viewer_screen.h"
#include "screens/search/discovery_navigation.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/list_page_body.h"

#include <QEasingCurve>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QString endMarkerText = QStringLiteral("— 已经到底了 —");
constexpr int topButtonIconSize = 20;
constexpr int topButtonMargin = 16;

QWidget *centredSpinner()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *ring = new ProgressRing;
    ring->setColor(AppColors::accent());
    column->addWidget(ring, 0, Qt::AlignCenter);
    return page;
}

// The last row: a small spinner or the end marker, and free room below the cards.
class EventListFooterRow : public QWidget {
public:
    EventListFooterRow() : _ring(new ProgressRing(nullptr, 20, 2)), _text(new PlainLabel)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 80);
        _ring->setColor(AppColors::accent());
        column->addWidget(_ring, 0, Qt::AlignCenter);
        _text->setAlignment(Qt::AlignCenter);
        setFontStyle(_text, 13);
        column->addWidget(_text);
    }

    // Takes the values of footerText: "loading" shows the ring, an empty string hides both parts,
    // and anything else is shown as text. This hides QWidget::show, so a call through this type
    // needs the argument.
    void show(const QString &footer)
    {
        _ring->setVisible(footer == QLatin1String("loading"));
        _text->setVisible(footer != QLatin1String("loading") && !footer.isEmpty());
        // isVisibleTo asks whether the label would show if the row did. isVisible would be false
        // while the row itself is not on screen yet, and the text would be lost.
        _text->setText(_text->isVisibleTo(this) ? footer : QString());
        setTextColor(_text, &AppColors::textTertiary);
    }

private:
    ProgressRing *_ring;
    PlainLabel *_text;
};

} // namespace

// The top button is a child of the body but not in its layout, so it floats over the list and
// placeTopButton has to position it. The closing render shows the state the notifier already has.
ComicEventListBody::ComicEventListBody(ComicEventListNotifier &notifier, Config config, QWidget *parent)
    : QWidget(parent), _notifier(notifier), _config(std::move(config)), _body(new ListPageBody(this)),
      _top(new FloatingActionButton(QStringLiteral("assets/icons/arrow_upward.svg"), AppColors::accent(),
                                    topButtonIconSize, this)),
      _topMotion(new QVariantAnimation(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_body);
    _top->setFixedSize(40 + 2 * FloatingActionButton::shadowMargin, 40 + 2 * FloatingActionButton::shadowMargin);
    _top->hide();
    _top->setToolTip(QStringLiteral("回到顶部"));
    connect(_top, &QAbstractButton::clicked, this, &ComicEventListBody::scrollToTop);
    _topMotion->setDuration(400);
    _topMotion->setEasingCurve(QEasingCurve::OutCubic);
    // Animated as a double: QVariantAnimation does not interpolate 64-bit integers.
    connect(_topMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The list is looked up on each step because the view may change while the animation runs.
        if (LazyListView *list = _body->list())
            list->setScrollOffset(qRound64(value.toDouble()));
    });
    connect(&_notifier, &StateNotifierBase::stateChanged, this, &ComicEventListBody::render);
    render();
}

// The list is a child widget and is deleted by the QWidget base, after _shown and the adapter part
// of this object are gone. Detaching it here keeps it from calling them while it is torn down.
ComicEventListBody::~ComicEventListBody()
{
    if (LazyListView *list = _body->list())
        list->setAdapter(nullptr);
}

QString ComicEventListBody::bodyKind() const
{
    return _body->kind();
}

// Loading comes first, so the ring shows even though more pages remain. The marker needs all
// three: no further page, at least one event, and the option switched on.
QString ComicEventListBody::footerText() const
{
    if (_shown.isLoadingMore)
        return QStringLiteral("loading");
    if (_shown.hasMore || _shown.events.isEmpty() || !_config.endMarker)
        return {};
    return endMarkerText;
}

// The cast gives null for the footer row, which sits one past the last event.
ComicEventCard *ComicEventListBody::cardAt(int index) const
{
    LazyListView *list = _body->list();
    return list ? qobject_cast<ComicEventCard *>(list->rowWidget(index)) : nullptr;
}

// Loading replaces whatever is shown. With cards present the method tries to keep the list and its
// scroll position by reporting just the rows that differ, and hands the list over anew when it
// cannot.
void ComicEventListBody::render()
{
    const ComicEventListState &state = _notifier.state();
    if (state.isLoading) {
        _shown = state;
        if (_body->kind() != QLatin1String("loading"))
            _body->show(centredSpinner(), QStringLiteral("loading"));
        _onScroll();
        return;
    }
    // An error replaces the view only when there are no events; if a later page fails, the cards
    // already loaded stay.
    if (state.error && state.events.isEmpty()) {
        _shown = state;
        // The retry callback captures the notifier alone, which outlives this body.
        ComicEventListNotifier *notifier = &_notifier;
        _body->show(
            new ErrorStateWidget(*state.error,
                                 [notifier] { startDetached(notifier->loadFirst(), QStringLiteral("comic retry")); }),
            QStringLiteral("error"));
        return;
    }
    if (state.events.isEmpty()) {
        _shown = state;
        if (_body->kind() != QLatin1String("empty"))
            _body->show(_config.emptyView(), QStringLiteral("empty"));
        _onScroll();
        return;
    }
    // Read before anything is shown: it tells whether a list already exists that can be updated in
    // place. `previous` is needed for the comparison below, as _shown is overwritten next.
    const bool fresh = _body->kind() != QLatin1String("list");
    const ComicEventListState previous = _shown;
    _shown = state;
    if (fresh) {
        _body->showList(this, 420, _config.refresh);
        LazyListView *list = _body->list();
        list->setLoadMoreThreshold(200);
        connect(list, &LazyListView::loadMoreRequested, this,
                [this] { startDetached(_notifier.loadMore(), QStringLiteral("comic more")); });
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ComicEventListBody::_onScroll);
        return;
    }
    LazyListView *list = _body->list();
    const qsizetype before = previous.events.size();
    bool appended = state.events.size() > before;
    // Counts as appended only if the old events are unchanged at the front. Going from 20 to 40
    // events with the same first 20 ids inserts 20 rows at position 20, then rebinds row 40, the
    // footer that moved down from row 20.
    for (qsizetype i = 0; appended && i < before; ++i)
        appended = state.events.at(i).id == previous.events.at(i).id;
    if (appended) {
        list->notifyInserted(int(before), int(state.events.size() - before));
        list->notifyChanged(int(state.events.size()));
    } else if (state.events.size() == before) {
        // Same number of events, as after a follow tap or when loading more begins: all cards and
        // the footer are rebound, so 20 events give 21 rows.
        list->notifyChanged(0, int(before) + 1);
    } else {
        _body->showList(this, 420, _config.refresh);
    }
}

// The button appears strictly beyond the limit: at 800 pixels it is hidden, at 801 shown. Views
// other than the list count as not scrolled, which is why render calls this for them too.
void ComicEventListBody::_onScroll()
{
    LazyListView *list = _body->kind() == QLatin1String("list") ? _body->list() : nullptr;
    const bool show = _config.backToTop && list && list->scrollOffset() > backToTopOffset;
    if (show != _top->isVisible()) {
        _top->setVisible(show);
        placeTopButton();
    }
}

void ComicEventListBody::scrollToTop()
{
    LazyListView *list = _body->list();
    if (!list)
        return;
    // Stopped first so that a second click starts again from where the list is now.
    _topMotion->stop();
    _topMotion->setStartValue(double(list->scrollOffset()));
    _topMotion->setEndValue(0.0);
    _topMotion->start();
}

void ComicEventListBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTopButton();
}

// Runs on resize and when the button's visibility changes. Raising it keeps it above views that
// were added to the body after it.
void ComicEventListBody::placeTopButton()
{
    _top->move(width() - _top->width() - topButtonMargin, height() - _top->height() - topButtonMargin);
    _top->raise();
}

// The extra row is the footer, which is there even when it has nothing to say.
int ComicEventListBody::count() const
{
    return int(_shown.events.size()) + 1;
}

int ComicEventListBody::kindOf(int index) const
{
    return index < _shown.events.size() ? cardRow : footerRow;
}

QWidget *ComicEventListBody::createRow(int kind)
{
    if (kind == cardRow)
        return new ComicEventCard;
    return new EventListFooterRow;
}

void ComicEventListBody::bindRow(QWidget *row, int index)
{
    // The same boundary as in kindOf, so each cast below matches the type createRow made for that
    // row.
    if (index >= _shown.events.size()) {
        static_cast<EventListFooterRow *>(row)->show(footerText());
        return;
    }
    const ComicEvent &event = _shown.events.at(index);
    ComicEventCard::Options options = _config.cardOptions(index, event);
    QPointer<ComicEventListBody> self(this);
    if (!options.onTap) {
        // The id is copied because `event` refers into _shown, which the next render replaces.
        options.onTap = [self, id = event.id] {
            if (self)
                DiscoveryNavigation::openRoute(self, QStringLiteral("/comic/detail/%1").arg(id));
        };
    }
    if (!options.onOpenPicture) {
        options.onOpenPicture = [self](const QStringList &urls, int picture) {
            if (self)
                PostViewer::ImageViewerScreen::show(self, urls, picture);
        };
    }
    static_cast<ComicEventCard *>(row)->bind(event, std::move(options));
}
