/*
 * Builds the convention timeline screen: a bar with an add button, a strip of city chips and a
 * card list fed by one notifier. The constructor wires these together and starts the first load;
 * after that chip taps, refreshes and a return from the publishing page all go to the notifier,
 * and the list shows what it holds. The page keeps no copy of the selected city, so the chip
 * colours and the empty view ask the notifier for it. Loads run as detached coroutines on the UI
 * thread.
 */
#include "screens/comic/comic_timeline_page.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/comic/comic_timeline_notifier.h"
#include "screens/comic/comic_event_list_body.h"
#include "services/cache/data_layer.h"
#include "widgets/states/empty_state_widget.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

ComicTimelinePage::ComicTimelinePage(QWidget *parent) : ComicTimelinePage(DataLayer::instance(), parent) {}

// The notifier is made first and as a child of the page; _list is set near the end of the body,
// because its configuration needs the notifier.
ComicTimelinePage::ComicTimelinePage(DataLayer &dataLayer, QWidget *parent)
    : QWidget(parent), _notifier(new ComicTimelineNotifier(dataLayer, this)), _add(new QToolButton)
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("漫展时间线"));
    _add->setToolTip(QStringLiteral("发布漫展"));
    _add->setAutoRaise(true);
    _add->setIconSize({24, 24});
    _add->setCursor(Qt::PointingHandCursor);
    bar->addTrailing(_add);
    connect(_add, &QAbstractButton::clicked, this,
            [this] { startDetached(_openUpload(), QStringLiteral("comic upload")); });
    column->addWidget(bar);

    auto *chipStrip = new QWidget;
    auto *chips = new QHBoxLayout(chipStrip);
    chips->setContentsMargins(16, 8, 16, 8);
    chips->setSpacing(8);
    // The chip's text doubles as its key: applyColours compares it with the notifier's selected
    // city, so a label that differs from the city string would never be highlighted.
    for (const QString &city : ComicTimelineNotifier::cities) {
        auto *chip = new QPushButton(city);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFlat(true);
        connect(chip, &QPushButton::clicked, this, [this, city] { selectCity(city); });
        chips->addWidget(chip);
        _chips << chip;
    }
    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidget(chipStrip);
    chipScroll->setWidgetResizable(false);
    // Measured once the chips are in the strip; an empty strip would give just its margins, 8 + 8
    // = 16 pixels.
    chipScroll->setFixedHeight(chipStrip->sizeHint().height());
    column->addWidget(chipScroll);

    ComicTimelineNotifier *notifier = _notifier;
    ComicEventListBody::Config config;
    // The city is read when the view is made, not when this is set up, so the text fits the filter
    // in force at that moment.
    config.emptyView = [notifier]() -> QWidget * {
        if (notifier->selectedCity() == ComicTimelineNotifier::allCities)
            return new EmptyStateWidget(QStringLiteral("assets/icons/event_busy.svg"), QStringLiteral("暂无漫展信息"));
        return new EmptyStateWidget(QStringLiteral("assets/icons/event_busy.svg"), QStringLiteral("该城市暂无漫展"),
                                    QStringLiteral("试试查看其他城市"));
    };
    config.cardOptions = [notifier](int index, const ComicEvent &) {
        ComicEventCard::Options options;
        // A tap that arrives after the notifier is gone then does nothing.
        QPointer<ComicTimelineNotifier> guard(notifier);
        options.onToggleFollow = [guard, index] {
            if (guard)
                startDetached(guard->toggleFollow(index), QStringLiteral("comic timeline follow"));
        };
        return options;
    };
    config.refresh = [this] { return _onRefresh(); };
    config.endMarker = true;
    config.backToTop = true;
    _list = new ComicEventListBody(*_notifier, std::move(config));
    column->addWidget(_list, 1);

    // applyColours uses the add button, the chips and the notifier, so it is hooked up after they
    // exist.
    followTheme(this, [this] { applyColours(); });
    startDetached(_notifier->loadFirst(), QStringLiteral("comic timeline"));
}

// Qt deletes children in the order they were added, and the notifier became a child before the
// list. Without the explicit delete the list would outlive the notifier it holds a reference to.
ComicTimelinePage::~ComicTimelinePage()
{
    delete _list; // before the notifier it shows
}

QCoro::Task<> ComicTimelinePage::_onRefresh()
{
    // A refresh asks the server even while the cached first page is fresh.
    QCoro::Task<> loading = _notifier->reload(true);
    co_await std::move(loading);
}

// Waits for the publishing page to close, then reloads. That page pops with true after a
// successful publish, which forces a request to the server; leaving it without a result gives an
// invalid QVariant, which reads as false.
QCoro::Task<> ComicTimelinePage::_openUpload()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QPointer<ComicTimelinePage> self(this);
    QCoro::Task<QVariant> opened = navigator->pushNamed(QStringLiteral("/comic/upload"));
    const QVariant result = co_await std::move(opened);
    // The timeline may have been destroyed while the other page was open.
    if (!self)
        co_return;
    QCoro::Task<> loading = _notifier->reload(result.toBool());
    co_await std::move(loading);
}

// The chips are recoloured straight away instead of after the load, which counts on the notifier
// taking over the new city before its coroutine first suspends.
void ComicTimelinePage::selectCity(const QString &city)
{
    startDetached(_notifier->selectCity(city), QStringLiteral("comic city"));
    applyColours();
}

// Colours are written into style sheets and a rendered icon, neither of which follows a theme
// change by itself, so both are made again here. It also runs after a city is chosen, to move the
// highlight.
void ComicTimelinePage::applyColours()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    setPalette(palette);
    _add->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/add_circle_outline.svg"), {24, 24},
                                        AppColors::textPrimary(), devicePixelRatioF())));
    for (QPushButton *chip : std::as_const(_chips)) {
        const bool selected = chip->text() == _notifier->selectedCity();
        chip->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: 600; border: none;"
                                      " border-radius: 16px; padding: 6px 14px; font-size: 14px; }")
                           .arg(AppColors::accent().name())
                     : QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                      " padding: 6px 14px; font-size: 14px; }")
                           .arg(AppColors::surface().name(), AppColors::textPrimary().name()));
    }
}
