/*
 * Draws one event from the state its notifier holds. The constructor starts a load, each state
 * change runs render, and render switches a stacked layout between the spinner, an error view and
 * the comment section whose header is the built event. The name of the current view in _kind
 * decides whether the event is built anew or just its follow pill updated, so it has to be set
 * together with the view. Callbacks and coroutines that may outlive the page or its notifier hold
 * a QPointer and test it before use.
 */
#include "screens/comic/comic_detail_page.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/image_placeholders.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/layout/flow_layout.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/comic/comic_detail_notifier.h"
#include "providers/comments/comment_section_key.h"
#include "screens/comic/comic_upload_page.h"
#include "screens/post/image_viewer_screen.h"
#include "services/cache/data_layer.h"
#include "utils/app_date_utils.h"
#include "widgets/comic/comic_event_look.h"
#include "widgets/comic/comic_follow_pill.h"
#include "widgets/comments/comment_section.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/thin_divider.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A picture of the event that opens the viewer when clicked.
class EventPicture : public NetworkImageView {
public:
    // An empty `onTap` makes a plain picture: the cursor stays as it is and clicks do nothing,
    // which is how the cover is shown.
    EventPicture(const QString &url, int height, std::function<void()> onTap) : _onTap(std::move(onTap))
    {
        setFit(Fit::Cover);
        setFixedHeight(height);
        setErrorView(ImagePlaceholders::broken(40, AppColors::textTertiary(), AppColors::surface()));
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
        setUrl(QUrl(url));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and only while the pointer is still over the picture, so pressing and
        // then dragging away cancels the click.
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

QWidget *divider()
{
    auto *line = new ThinDivider;
    line->setObjectName(QStringLiteral("comicDivider"));
    return line;
}

// An icon and a line of wrapped plain text.
QWidget *infoRow(const QString &asset, const QString &text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    // Aligned to the top so that the icon stays beside the first line when a long text wraps.
    layout->addWidget(new SvgIconView(asset, QSize(18, 18), &AppColors::textSecondary), 0, Qt::AlignTop);
    auto *label = new PlainLabel(text);
    label->setWordWrap(true);
    setFontStyle(label, 15);
    setTextColor(label, &AppColors::textSecondary);
    layout->addWidget(label, 1);
    return row;
}

QLabel *heading(const QString &text)
{
    auto *label = new PlainLabel(text);
    setFontStyle(label, 17, QFont::Bold);
    setTextColor(label, &AppColors::textPrimary);
    label->setContentsMargins(16, 0, 16, 0);
    return label;
}

} // namespace

ComicDetailPage::ComicDetailPage(qint64 eventId, QWidget *parent)
    : ComicDetailPage(eventId, DataLayer::instance(), parent)
{
}

// The state signal is connected before the load starts, so changes made during the load reach
// render. The direct call to render in between draws the state the notifier begins with, for which
// no signal arrives.
ComicDetailPage::ComicDetailPage(qint64 eventId, DataLayer &dataLayer, QWidget *parent)
    : QWidget(parent), _eventId(eventId), _notifier(new ComicDetailNotifier(eventId, dataLayer, this)),
      _edit(new QToolButton), _stack(new QStackedLayout), _loadingView(new QWidget)
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("漫展详情"));
    _edit->setAutoRaise(true);
    _edit->setIconSize({22, 22});
    _edit->setToolTip(QStringLiteral("编辑漫展"));
    _edit->setCursor(Qt::PointingHandCursor);
    _edit->hide();
    bar->addTrailing(_edit);
    connect(_edit, &QToolButton::clicked, this, [this] { startDetached(_openEditor(), QStringLiteral("comic edit")); });
    column->addWidget(bar);

    auto *spinnerColumn = new QVBoxLayout(_loadingView);
    auto *ring = new ProgressRing;
    ring->setColor(AppColors::accent());
    spinnerColumn->addWidget(ring, 0, Qt::AlignCenter);
    _stack->addWidget(_loadingView);
    column->addLayout(_stack, 1);

    followTheme(this, [this] { applyColours(); });
    connect(_notifier, &StateNotifierBase::stateChanged, this, &ComicDetailPage::render);
    render();
    startDetached(_notifier->load(), QStringLiteral("comic detail"));
}

ComicDetailPage::~ComicDetailPage() = default;

// Loading wins over an error, and an error over an event, so a state that still holds an old event
// while it reloads shows the spinner. When none of the three is set, the view stays as it was.
void ComicDetailPage::render()
{
    const ComicDetailState &state = _notifier->state();
    if (state.isLoading)
        showLoading();
    else if (state.error)
        showError(*state.error);
    else if (state.event)
        showLoadedEvent();
    // Comes after the view has been chosen because it reads the _kind set above. An event left in
    // the state behind a spinner or an error therefore does not offer editing.
    _edit->setVisible(_kind == QLatin1String("event") && state.event && state.event->isOwner);
}

void ComicDetailPage::showLoading()
{
    _kind = QStringLiteral("loading");
    _stack->setCurrentWidget(_loadingView);
}

// Builds a new error view for each failure, since the text is handed over at construction. The old
// one leaves the stack at once, so the stack holds one error view at most.
void ComicDetailPage::showError(const QString &text)
{
    _kind = QStringLiteral("error");
    if (_errorView) {
        _stack->removeWidget(_errorView);
        // Deleted later rather than here: the retry callback belongs to this view and may still be
        // running when the load it started reports a new error.
        _errorView->deleteLater();
    }
    // The retry callback needs just the notifier, and the guard turns it into a no-op once the
    // notifier is gone.
    QPointer<ComicDetailNotifier> notifier(_notifier);
    _errorView = new ErrorStateWidget(text, [notifier] {
        if (notifier)
            startDetached(notifier->load(), QStringLiteral("comic detail retry"));
    });
    _stack->addWidget(_errorView);
    _stack->setCurrentWidget(_errorView);
}

// Builds the whole event only when coming from another view. Going from loading to event builds
// the content; a further state change while the event is shown, such as a follow tap, updates the
// pill and keeps the labels and pictures that exist.
void ComicDetailPage::showLoadedEvent()
{
    if (_kind == QLatin1String("event")) {
        showFollow(); // only a follow tap changes a shown event
        return;
    }
    _kind = QStringLiteral("event");
    // Created with the first loaded event and then kept, so a later reload replaces the header
    // above the thread but not the comment section itself.
    if (!_comments) {
        _comments = new CommentSection(CommentSectionKey::comicType, _eventId, this);
        // The event scrolls inside the comment list: it sits on the page's background, not on a field's.
        _comments->list()->viewport()->setBackgroundRole(QPalette::Window);
        _stack->addWidget(_comments);
    }
    // The old content is released after the section has received the new header, so the section is
    // not left with a header that is being deleted. deleteLater also lets a click handler inside
    // the old content return first.
    QWidget *previous = _content;
    _content = buildContent();
    _comments->setHeader(_content);
    if (previous)
        previous->deleteLater();
    _stack->setCurrentWidget(_comments);
    // The cover placeholder exists only from here on, so the colours set for the page earlier have
    // not reached it.
    applyColours();
}

// Needs an event in the notifier's state, which render has checked before it calls
// showLoadedEvent. Besides returning the new widget it replaces _follow, so the two belong
// together. The optional parts (dates, venue, tags, introduction, pictures) are left out with
// their dividers and headings when the event has no such data.
QWidget *ComicDetailPage::buildContent()
{
    const ComicEvent &event = *_notifier->state().event;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(12);

    // A missing cover becomes an empty string here, and an empty result from mediaUrl selects the
    // placeholder. The placeholder gets its object name so that applyColours can find and fill it.
    const QString cover = ComicEventLook::mediaUrl(event.coverImage.value_or(QString()));
    if (!cover.isEmpty()) {
        column->addWidget(new EventPicture(cover, 240, {}));
    } else {
        auto *placeholder = new QWidget;
        placeholder->setObjectName(QStringLiteral("comicCoverPlaceholder"));
        placeholder->setFixedHeight(200);
        auto *centre = new QVBoxLayout(placeholder);
        centre->addWidget(
            new SvgIconView(QStringLiteral("assets/icons/event_outlined.svg"), QSize(48, 48), &AppColors::textTertiary),
            0, Qt::AlignCenter);
        column->addWidget(placeholder);
    }

    auto *organiser = new QHBoxLayout;
    organiser->setContentsMargins(16, 0, 16, 0);
    organiser->setSpacing(10);
    auto *avatar = new AvatarView(20);
    avatar->setDiscColor(AppColors::accent());
    avatar->setName(event.creatorName.value_or(QString()));
    const QString avatarUrl = ComicEventLook::mediaUrl(event.creatorAvatar.value_or(QString()));
    if (!avatarUrl.isEmpty())
        avatar->setUrl(QUrl(avatarUrl));
    organiser->addWidget(avatar);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    const QString creator = event.creatorName.value_or(QString());
    // A missing name and an empty one both end as the fallback text, because the optional was
    // turned into an empty string first.
    auto *name = new PlainLabel(creator.isEmpty() ? QStringLiteral("匿名用户") : creator);
    name->setObjectName(QStringLiteral("comicOrganiser"));
    setFontStyle(name, 15, QFont::Bold);
    setTextColor(name, &AppColors::textPrimary);
    who->addWidget(name);
    // An event without a creation time keeps an empty label here instead of passing nothing to the
    // parser.
    auto *since = new PlainLabel(
        event.createdAt ? AppDateUtils::formatTimeAgo(AppDateUtils::parseBeijingTime(*event.createdAt)) : QString());
    setFontStyle(since, 13);
    setTextColor(since, &AppColors::textTertiary);
    who->addWidget(since);
    organiser->addLayout(who, 1);
    // Cleared before the choice below because the previous pill belongs to the content about to be
    // deleted. Without this, an event of the user's own would leave the pointer aimed at a deleted
    // widget, and showFollow would use it.
    _follow = nullptr;
    if (!event.isOwner) {
        _follow = new ComicFollowPill;
        QPointer<ComicDetailNotifier> notifier(_notifier);
        // The tap changes the notifier, not the pill. The new look arrives through stateChanged,
        // render and showFollow, so the pill shows what the state says.
        connect(_follow, &QAbstractButton::clicked, this, [notifier] {
            if (notifier)
                startDetached(notifier->toggleFollow(), QStringLiteral("comic detail follow"));
        });
        organiser->addWidget(_follow);
    }
    column->addLayout(organiser);
    column->addWidget(divider());

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 0, 16, 0);
    titleRow->setSpacing(8);
    auto *title = new PlainLabel(event.name);
    title->setObjectName(QStringLiteral("comicName"));
    title->setWordWrap(true);
    setFontStyle(title, 22, QFont::Bold);
    setTextColor(title, &AppColors::textPrimary);
    titleRow->addWidget(title, 1);
    auto *badge = new PlainLabel(event.statusText);
    badge->setObjectName(QStringLiteral("comicStatus"));
    setFontStyle(badge, 12, QFont::DemiBold);
    badge->setContentsMargins(8, 3, 8, 3);
    QColor colour = ComicEventLook::statusColor(event.status);
    QColor wash = colour;
    wash.setAlphaF(0.12);
    // The background is written with HexArgb because the plain name() leaves out the alpha, and
    // the wash would then be as solid as the text colour on it.
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px;")
                             .arg(colour.name(), wash.name(QColor::HexArgb)));
    titleRow->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    column->addWidget(infoRow(QStringLiteral("assets/icons/place.svg"),
                              event.cityName.isEmpty() ? QStringLiteral("未知城市") : event.cityName));
    if (event.startDate) {
        // An event with no end date passes an empty string as the end of the range; without a
        // start date the row is skipped even if there is an end.
        auto *dates = infoRow(QStringLiteral("assets/icons/calendar_today.svg"),
                              AppDateUtils::formatDateRange(*event.startDate, event.endDate.value_or(QString())));
        dates->setObjectName(QStringLiteral("comicDates"));
        column->addWidget(dates);
    }
    if (!event.venue.isEmpty()) {
        auto *venue = infoRow(QStringLiteral("assets/icons/place.svg"), event.venue);
        venue->setObjectName(QStringLiteral("comicVenue"));
        column->addWidget(venue);
    }
    if (!event.tags.isEmpty()) {
        auto *tags = new QWidget;
        auto *flow = new FlowLayout(tags, 6);
        // The wash is the accent at a tenth of its opacity, worked out once for all chips; the
        // text on them keeps the full accent.
        QColor tagWash = AppColors::accent();
        tagWash.setAlphaF(0.1);
        for (const QString &tag : event.tags) {
            auto *chip = new PlainLabel(tag);
            chip->setObjectName(QStringLiteral("comicTag"));
            setFontStyle(chip, 13);
            chip->setContentsMargins(10, 4, 10, 4);
            chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px;")
                                    .arg(AppColors::accent().name(), tagWash.name(QColor::HexArgb)));
            flow->addWidget(chip);
        }
        column->addWidget(ComicEventLook::insetRow(tags));
    }
    const QString intro = event.intro.value_or(QString());
    if (!intro.isEmpty()) {
        column->addWidget(divider());
        column->addWidget(heading(QStringLiteral("漫展介绍")));
        auto *text = new PlainLabel(intro);
        text->setObjectName(QStringLiteral("comicIntro"));
        text->setWordWrap(true);
        text->setContentsMargins(16, 0, 16, 0);
        setFontStyle(text, 15);
        setTextColor(text, &AppColors::textPrimary);
        column->addWidget(text);
    }
    // All addresses are collected before the first picture is built, since each picture hands the
    // viewer the complete list and its own position in it. With three images, a tap on the second
    // passes the list of three and index 1.
    QStringList pictures;
    for (const ComicEventImage &image : event.images)
        pictures << ComicEventLook::mediaUrl(image.imageUrl);
    if (!pictures.isEmpty()) {
        column->addWidget(divider());
        column->addWidget(heading(QStringLiteral("漫展图片")));
        QPointer<ComicDetailPage> self(this);
        for (int i = 0; i < pictures.size(); ++i) {
            auto *holder = new QWidget;
            auto *row = new QHBoxLayout(holder);
            row->setContentsMargins(16, 0, 16, 0);
            // The list and the index are captured by value because both locals are gone when the
            // click comes. The page is guarded, as the viewer is opened on it.
            auto *picture = new EventPicture(pictures.at(i), 240, [self, pictures, i] {
                if (self)
                    PostViewer::ImageViewerScreen::show(self, pictures, i);
            });
            picture->setCornerRadius(12);
            row->addWidget(picture);
            column->addWidget(holder);
        }
    }
    column->addWidget(divider());
    // A newly made pill does not know the follow state yet. For the owner there is no pill and the
    // call does nothing.
    showFollow();
    return content;
}

// Called both at the end of buildContent and for state changes while the event is shown. The tests
// cover the owner, who has no pill, and a state without an event.
void ComicDetailPage::showFollow()
{
    const ComicDetailState &state = _notifier->state();
    if (_follow && state.event)
        _follow->setFollowed(state.event->isFollowed);
}

// Suspends until the pushed editor route is finished, then loads the event again. The value the
// route returns is not looked at, so leaving the editor without saving reloads as well. Does
// nothing when the page is not inside a navigator.
QCoro::Task<> ComicDetailPage::_openEditor()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QPointer<ComicDetailPage> self(this);
    // Copied so that the route's builder does not depend on the page still being there when it
    // runs.
    const qint64 id = _eventId;
    auto route = std::make_unique<PageRoute>(RouteSettings{}, [id] { return new ComicUploadPage(id); });
    QCoro::Task<QVariant> opened = navigator->push(std::move(route));
    co_await std::move(opened);
    // The page may have been destroyed while the editor was open, and from here on the code uses
    // its members again.
    if (!self)
        co_return;
    QCoro::Task<> loading = _notifier->load(true);
    co_await std::move(loading);
}

// Runs on a theme change and after new content has been built. The palette carries the page
// background, while the edit icon is a pixmap with its colour drawn in, so it has to be rendered
// again, at the current device pixel ratio.
void ComicDetailPage::applyColours()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    setPalette(palette);
    _edit->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/edit_outlined.svg"), {22, 22},
                                         AppColors::textPrimary(), devicePixelRatioF())));
    // Until the first event is built there is no content to search. Content with a real cover has
    // no placeholder, and the lookup below then finds nothing.
    if (!_content)
        return;
    if (QWidget *placeholder = _content->findChild<QWidget *>(QStringLiteral("comicCoverPlaceholder"))) {
        // A plain QWidget child does not paint its own palette background unless this is set, so
        // the fill colour would not show.
        placeholder->setAutoFillBackground(true);
        QPalette fill = placeholder->palette();
        fill.setColor(QPalette::Window, AppColors::surface());
        placeholder->setPalette(fill);
    }
}
