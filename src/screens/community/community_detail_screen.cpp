/*
 * Shows one community as a single lazy list, with the screen itself as the list's adapter: a
 * header row, a sort toolbar, an optional progress row, then the posts or an empty notice. Data
 * comes from the notifier through the subscription made on first show; _build copies it into
 * _state, and the row methods read only that copy. User actions go to the notifier or the API
 * service, and the page changes when a new state comes back. Until a container is found,
 * notifier() is null. The coroutines that use the screen after an await hold a QPointer to it and
 * test that first.
 */
#include "screens/community/community_detail_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/back_navigation.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/community/community_detail_notifier.h"
#include "providers/community/community_list_notifier.h"
#include "providers/feed/post_interaction_notifier.h"
#include "routes/app_routes.h"
#include "screens/community/community_chat_screen.h"
#include "screens/community/community_join_dialog.h"
#include "screens/community/community_members_sheet.h"
#include "screens/community/community_view_parts.h"
#include "services/api/api_failure_message.h"
#include "services/api/communities/community_api_service.h"
#include "services/chat/chat_prefetch_service.h"
#include "widgets/post/post_card_row.h"
#include "widgets/states/list_page_body.h"
#include "widgets/thin_divider.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace CommunityViewParts;

namespace {

// Serves both as the fallback given to apiFailureMessage and as the text when a request throws.
const QString actionFailed = QStringLiteral("操作失败，请重试");
const QString disbandFailed = QStringLiteral("解散失败，请重试");

// The banner of a community without a picture of its own.
class GradientBanner : public QWidget {
public:
    GradientBanner()
    {
        setObjectName(QStringLiteral("gradientBanner"));
        setFixedHeight(126);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The accent is read on each paint, so a new theme needs only a repaint here.
        QColor from = AppColors::accent();
        from.setAlphaF(0.88);
        QColor to = AppColors::accent();
        to.setAlphaF(0.48);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(rect(), gradient);
        const QPixmap icon = SvgIcon::pixmap(iconPath + QStringLiteral("groups_outlined.svg"), {72, 72},
                                             QColor(255, 255, 255, 90), devicePixelRatioF());
        // The 72 pixel icon keeps 16 free on the right and 8 below: in a banner 400 wide and 126
        // high its corner lies at 312, 46 and it ends at 384, 118.
        painter.drawPixmap(width() - 88, height() - 80, icon);
    }
};

// Returns a button without a parent; the layout that takes it gives it one. An empty icon name
// makes a button with text only.
QPushButton *actionButton(const QString &text, const QString &icon, bool filled)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setObjectName(filled ? QStringLiteral("filledAction") : QStringLiteral("outlinedAction"));
    if (!icon.isEmpty())
        button->setIconSize({18, 18});
    // The colours are baked into the pixmap and the style sheet, so both are made inside the theme
    // callback and not just once.
    followTheme(button, [button, filled, icon] {
        if (!icon.isEmpty()) {
            const QColor tint = filled ? QColor(Qt::white) : AppColors::textPrimary();
            button->setIcon(QIcon(SvgIcon::pixmap(iconPath + icon + QStringLiteral(".svg"), {18, 18}, tint, 2.0)));
        }
        button->setStyleSheet(
            filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 20px; "
                                    "font-weight: 600; padding: 0 12px; }"
                                    "QPushButton:disabled { background: %2; color: %3; }")
                         .arg(AppColors::accent().name(), AppColors::borderLight().name(),
                              AppColors::textTertiary().name())
                   : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                    "border-radius: 20px; font-weight: 600; padding: 0 12px; }"
                                    "QPushButton:disabled { color: %3; }")
                         .arg(AppColors::textPrimary().name(), AppColors::borderDivider().name(),
                              AppColors::textTertiary().name()));
    });
    return button;
}

// The round buttons over the banner.
QToolButton *chromeButton(const QString &icon, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(38, 38);
    followTheme(button, [button, icon] {
        const bool dark = AppColors::isDark();
        // A radius of 19 is half the fixed size of 38, which makes the button a circle. The partly
        // clear background lets the banner show through.
        button->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border: none; border-radius: 19px; }")
                .arg(dark ? QStringLiteral("rgba(0,0,0,0.82)") : QStringLiteral("rgba(255,255,255,0.82)")));
        setButtonIcon(button, icon, dark ? QColor(Qt::white) : QColor(0x0F, 0x14, 0x19), 20);
    });
    return button;
}

// Equal stretches above and below keep the content in the middle at whatever height the holder
// gets. The holder becomes its parent, so deleting the holder deletes the content too.
QWidget *centred(QWidget *content)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->addStretch();
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch();
    return holder;
}

// Deletes the widget as well as the item, because a QLayoutItem does not own its widget and the
// old one would stay visible in the row. For a spacer widget() is null, and deleting null does
// nothing.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

CommunityDetailScreen::CommunityDetailScreen(qint64 communityId, QWidget *parent)
    : QWidget(parent), _communityId(communityId), _body(new ListPageBody), _overlay(new QWidget(this)),
      _back(chromeButton(QStringLiteral("arrow_back"), QStringLiteral("返回"))),
      _more(chromeButton(QStringLiteral("more_vert"), QStringLiteral("更多")))
{
    // Without this Qt would not fill a child widget with the palette's Window colour, which the
    // theme callback below sets.
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_body);
    // The overlay is a child of the screen but not part of the column, so it floats over the body;
    // placeOverlay sets its geometry by hand.
    auto *controls = new QHBoxLayout(_overlay);
    controls->setContentsMargins(8, 8, 8, 0);
    controls->addWidget(_back);
    BackNavigation::setBackControl(_back);
    controls->addStretch();
    controls->addWidget(_more);
    connect(_back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    connect(_more, &QToolButton::clicked, this, &CommunityDetailScreen::_openMenu);
    followTheme(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::background());
        setPalette(palette);
    });
    // Likes reported by the shared notifier reach this page's posts here. An event that comes
    // before the first show finds no notifier and is dropped.
    _likeSubscription = connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged, this,
                                [this](const PostLikeEvent &event) {
        if (CommunityDetailNotifier *shown = notifier())
            shown->updatePostLike(event.postId, event.isLiked, event.likeCount);
    });
    // Draws the default state, so the page has a body before showEvent finds a container.
    _build(_state);
}

// The child widgets are destroyed only in the QWidget destructor, after this class's own part is
// gone. The list must therefore let go of its adapter here, or it could call into a half-destroyed
// screen; the like signal is cut for the same reason.
CommunityDetailScreen::~CommunityDetailScreen()
{
    disconnect(_likeSubscription);
    if (LazyListView *list = _body->list())
        list->setAdapter(nullptr);
}

// Looks the notifier up on each call instead of storing it. The result is null until showEvent has
// found a container, so callers that can run earlier have to test it.
CommunityDetailNotifier *CommunityDetailScreen::notifier() const
{
    return _container ? &_container->readNotifier(communityDetailProvider(_communityId)) : nullptr;
}

QString CommunityDetailScreen::mainViewKind() const
{
    return _body->kind();
}

QWidget *CommunityDetailScreen::mainView() const
{
    return _body->current();
}

void CommunityDetailScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeOverlay();
    // A widget can be shown many times; this keeps the subscription and the first load to one run.
    // When no container is found the member stays null, and the next show tries again.
    if (_container)
        return;
    _container = ProviderContainer::of(this);
    if (!_container)
        return;
    _subscription = _container->listen(
        communityDetailProvider(_communityId), [this](const CommunityDetailState &state) { _build(state); }, true);
    QPointer<CommunityDetailScreen> self(this);
    // Queued, so loading starts from the event loop once this show event is over. Called directly,
    // a state change made by load() could rebuild the body in the middle of the event.
    QMetaObject::invokeMethod(
        this,
        [self] {
        if (self && self->notifier())
            startDetached(self->notifier()->load(), QStringLiteral("community detail"));
        },
        Qt::QueuedConnection);
}

void CommunityDetailScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

// The controls span the list's viewport only: over the scroll bar, the
// menu button at the right edge would hide half of it and half of itself.
void CommunityDetailScreen::placeOverlay()
{
    // The full width is used while the body holds no list, as with the loading ring or an error
    // text.
    int overlayWidth = width();
    if (LazyListView *list = _body->list()) {
        QWidget *viewport = list->viewport();
        viewport->installEventFilter(this); // follows the scroll bar coming and going; never installed twice
        // Takes the viewport's right edge in the screen's coordinates: on a page 1000 wide with a
        // scroll bar of 12 the overlay becomes 988 wide.
        overlayWidth = viewport->mapTo(this, QPoint(viewport->width(), 0)).x();
    }
    // The height of 54 fits the top margin of 8 and the buttons of 38, with 8 left over.
    _overlay->setGeometry(0, 0, overlayWidth, 54);
    // The body is added to the screen after the overlay was created, so it would otherwise be
    // stacked above and cover the buttons.
    _overlay->raise();
}

bool CommunityDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Compares with the current list's viewport, since the filter may still sit on an earlier one.
    // The event is only watched, and the base class's answer is returned so that the viewport
    // still handles its own resize.
    if (event->type() == QEvent::Resize && _body->list() && watched == _body->list()->viewport())
        placeOverlay();
    return QWidget::eventFilter(watched, event);
}

// Turns a state into the visible body. Loading wins over an error, and an error over a missing
// community, so old posts are not shown under either. Join and leave also call it with _state
// itself, to redraw the buttons after their running flag has changed.
void CommunityDetailScreen::_build(const CommunityDetailState &state)
{
    // Must come first: count, kindOf and bindRow read _state as soon as the list asks for rows.
    _state = state;
    if (state.isLoading) {
        // Repeated loading states keep the ring already shown instead of replacing it with a new
        // one.
        if (_body->kind() != QLatin1String("loading")) {
            auto *ring = new ProgressRing;
            ring->setColor(AppColors::accent());
            _body->show(centred(ring), QStringLiteral("loading"));
        }
    } else if (state.error) {
        auto *text = label(QStringLiteral("加载失败: ") + *state.error, 15, &AppColors::textSecondary);
        text->setObjectName(QStringLiteral("failureText"));
        _body->show(centred(text), QStringLiteral("error"));
    } else if (!state.community) {
        _body->show(centred(label(QStringLiteral("社群不存在"), 15, &AppColors::textSecondary)),
                    QStringLiteral("missing"));
    } else {
        QPointer<CommunityDetailScreen> self(this);
        _body->showList(this, 400, [self]() -> QCoro::Task<> {
            if (!self || !self->notifier())
                co_return;
            // The screen is not touched after the co_await. A lambda's captures live in the lambda
            // object and not in the coroutine frame, so self may not be read once the coroutine
            // has been suspended.
            auto loading = self->notifier()->load();
            co_await std::move(loading);
        });
        // The rows have to be read again, because their number, their kinds and the posts may
        // differ in the new state.
        if (LazyListView *list = _body->list())
            list->reset();
    }
    // Comes after the body is chosen, since placeOverlay measures the list that is now in it.
    _updateCoverOverlayControls();
}

void CommunityDetailScreen::_updateCoverOverlayControls()
{
    const std::optional<Community> &community = _state.community;
    // A desktop window has no system back gesture: the back button stays while loading or after a failure.
    _overlay->setVisible(true);
    // Hidden while no community is loaded, and for somebody who is neither a manager nor a member.
    _more->setVisible(community && (community->isManager() || community->isMember()));
    placeOverlay();
}

// Empty as long as no header has been bound. Binding the header again replaces the buttons, so the
// returned pointers are for use at once and not for keeping.
QList<QAbstractButton *> CommunityDetailScreen::actionButtons() const
{
    // Children in the order the row placed them.
    return _actionRow ? _actionRow->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)
                      : QList<QAbstractButton *>();
}

// Counts the header and toolbar, one progress row while posts load, then the posts, or one empty
// row when there are none and nothing is loading. Five posts give 7 rows, or 8 while loading; no
// posts give 3 in both cases, the third being the empty row or the progress row. It must agree
// with kindOf.
int CommunityDetailScreen::count() const
{
    const bool listed = !_state.posts.isEmpty() || _state.isPostsLoading;
    return 2 + (_state.isPostsLoading ? 1 : 0) + (listed ? static_cast<int>(_state.posts.size()) : 1);
}

int CommunityDetailScreen::kindOf(int index) const
{
    // Returns the index itself as the kind, which relies on headerRow being 0 and toolbarRow being
    // 1.
    if (index < 2)
        return index;
    // Index of the first row after the fixed ones. While five posts are loading, row 2 is the
    // progress row and rows 3 to 7 are posts; otherwise the posts begin at row 2.
    const int first = _state.isPostsLoading ? 3 : 2;
    if (index < first)
        return progressRow;
    return _state.posts.isEmpty() && !_state.isPostsLoading ? emptyRow : postRow;
}

// Makes a row for a kind, without knowing its index. The progress and empty rows are complete
// here, as bindRow leaves them alone; a post row gets its post in bindRow.
QWidget *CommunityDetailScreen::createRow(int kind)
{
    switch (kind) {
    case postRow:
        return new PostCardRow;
    case progressRow: {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(16, 4, 16, 4);
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("postsProgress"));
        // An equal minimum and maximum of 0 puts a QProgressBar in its busy mode, which shows no
        // percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        followTheme(bar, [bar] {
            bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; }"
                                              "QProgressBar::chunk { background: %2; }")
                                   .arg(AppColors::borderLight().name(), AppColors::accent().name()));
        });
        column->addWidget(bar);
        return holder;
    }
    case emptyRow:
        return _buildPostEmptyState();
    // The header and toolbar start as bare holders. The layout must exist, because bindRow clears
    // and fills it without a test.
    default: {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        return holder;
    }
    }
}

void CommunityDetailScreen::bindRow(QWidget *row, int index)
{
    const int kind = kindOf(index);
    if (kind == headerRow || kind == toolbarRow) {
        // A row can be bound more than once; without clearing, a second header or toolbar would be
        // added below the first. When there is no community the header row stays blank.
        clearLayout(row->layout());
        if (kind == headerRow && _state.community)
            row->layout()->addWidget(_buildCommunityHeader(*_state.community));
        else if (kind == toolbarRow)
            row->layout()->addWidget(_buildDynamicToolbar());
        return;
    }
    if (kind != postRow)
        return;
    // The same offset as in kindOf, and it has to stay so: while loading, row 4 shows the post at
    // position 1.
    const int first = _state.isPostsLoading ? 3 : 2;
    const Post &post = _state.posts.at(index - first);
    // The callbacks keep the id and not the reference, because _build replaces the list that post
    // points into.
    const qint64 postId = post.id;
    QPointer<CommunityDetailScreen> self(this);
    PostCard::Callbacks callbacks;
    callbacks.onTap = [self, postId] {
        if (!self)
            return;
        // The task is passed as an argument to a lambda without captures, so it moves into the
        // coroutine frame and lives there until the pushed page is closed. Its QVariant result is
        // dropped.
        if (Navigator *navigator = Navigator::of(self))
            startDetached([](QCoro::Task<QVariant> push) -> QCoro::Task<> { co_await std::move(push); }(
                                                             navigator->pushNamed(AppRoutes::postDetailId(postId))),
                          QStringLiteral("community post"));
    };
    callbacks.onLike = [self, postId] {
        if (!self)
            return;
        // The post is looked up again at the click, so the toggle starts from its current like
        // state and not from the one at binding time. If it has left the list, nothing happens.
        const QList<Post> &posts = self->_state.posts;
        const auto shown =
            std::find_if(posts.cbegin(), posts.cend(), [postId](const Post &p) { return p.id == postId; });
        if (shown != posts.cend())
            startDetached(self->_togglePostLike(*shown), QStringLiteral("community like"));
    };
    // The cast holds because kindOf gives postRow here and createRow builds a PostCardRow for that
    // kind. The last argument reads the posts when it is called, so it sees later states too.
    static_cast<PostCardRow *>(row)->bind(post, std::move(callbacks),
                                          [self] { return self ? self->_state.posts : QList<Post>(); });
}

// Builds the whole header anew from the given community. The reference is used only while
// building; the click handlers go through the screen and its _state instead.
QWidget *CommunityDetailScreen::_buildCommunityHeader(const Community &community)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("communityHeader"));
    auto *column = new QVBoxLayout(header);
    // The column has no side margins, so that the banner reaches both edges; the parts below it
    // bring their own margins of 16.
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(12);
    // A missing address and an empty one both lead to the drawn banner.
    if (community.bannerUrl && !community.bannerUrl->isEmpty()) {
        auto *banner = new NetworkImageView;
        banner->setObjectName(QStringLiteral("bannerImage"));
        banner->setFixedHeight(168);
        banner->setFit(NetworkImageView::Fit::Cover);
        banner->setUrl(QUrl(*community.bannerUrl));
        column->addWidget(banner);
    } else {
        column->addWidget(new GradientBanner);
    }
    auto *identity = new QHBoxLayout;
    identity->setContentsMargins(16, 0, 16, 0);
    identity->setSpacing(14);
    auto *avatar = communityAvatar(community, 34);
    avatar->setObjectName(QStringLiteral("communityAvatar"));
    identity->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = new ElidedLabel(community.name);
    name->setObjectName(QStringLiteral("communityName"));
    setFontStyle(name, 22, QFont::Bold);
    setTextColor(name, &AppColors::textPrimary);
    texts->addWidget(name);
    auto *counts = label(QStringLiteral("%1 成员 · %2 条社群动态").arg(community.memberCount).arg(community.postCount),
                         13, &AppColors::textSecondary);
    counts->setObjectName(QStringLiteral("communityCounts"));
    texts->addWidget(counts);
    // The stretch gives the texts the width left beside the avatar, and a long name is cut to fit
    // it.
    identity->addLayout(texts, 1);
    column->addLayout(identity);
    // Trimmed before the test, so a description of spaces alone takes up no room; the rules below
    // are treated the same way.
    const QString description = community.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        auto *text = label(description, 14, &AppColors::textPrimary);
        text->setObjectName(QStringLiteral("communityDescription"));
        text->setWordWrap(true);
        text->setContentsMargins(16, 0, 16, 0);
        column->addWidget(text);
    }
    const QString rules = community.rules.value_or(QString()).trimmed();
    if (!rules.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("rulesBox"));
        box->setAttribute(Qt::WA_StyledBackground, true);
        followTheme(box, [box] {
            QColor tint = AppColors::accent();
            tint.setAlphaF(AppColors::isDark() ? 0.16 : 0.08);
            // The selector limits the tint to the box; a bare rule would also apply to the label
            // and icon inside. HexArgb keeps the alpha, which the default form of name() leaves
            // out, so the tint would come out solid.
            box->setStyleSheet(
                QStringLiteral("#rulesBox { background: %1; border-radius: 12px; }").arg(tint.name(QColor::HexArgb)));
        });
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(8);
        line->addWidget(new SvgIconView(iconPath + QStringLiteral("security.svg"), {18, 18}, AppColors::accent()), 0,
                        Qt::AlignTop);
        auto *text = label(rules, 12, &AppColors::textSecondary);
        text->setObjectName(QStringLiteral("communityRules"));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        // The outer margins need a widget of their own, as margins set on the box would lie inside
        // its tinted background.
        auto *holder = new QWidget;
        auto *padding = new QVBoxLayout(holder);
        padding->setContentsMargins(16, 0, 16, 0);
        padding->addWidget(box);
        column->addWidget(holder);
    }
    column->addWidget(_buildActionButtons(community));
    return header;
}

// Picks the buttons by membership, testing member first, then pending; everybody else gets the
// join button. While a join or leave runs, the buttons that could start another are disabled.
QWidget *CommunityDetailScreen::_buildActionButtons(const Community &community)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("actionRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 4, 16, 4);
    line->setSpacing(8);
    if (community.isMember()) {
        auto *chat = actionButton(QStringLiteral("群聊"), QStringLiteral("chat_bubble_outline"), false);
        // Doubles as the leave button: its click runs _handleLeave.
        auto *joined = actionButton(QStringLiteral("已加入"), QString(), false);
        joined->setEnabled(!_joinOrLeaveRunning);
        auto *post = actionButton(QStringLiteral("发动态"), QStringLiteral("add"), true);
        // The run is given a function that makes the task, not a task already started, so
        // _openChat begins only when the run calls it.
        connect(chat, &QPushButton::clicked, this,
                [this] { _pageRun.start([this] { return _openChat(); }, QStringLiteral("community chat")); });
        connect(joined, &QPushButton::clicked, this,
                [this] { startDetached(_handleLeave(), QStringLiteral("community leave")); });
        connect(post, &QPushButton::clicked, this, [this] {
            _pageRun.start([this] { return _navigateToCreatePost(); }, QStringLiteral("community post"));
        });
        for (QPushButton *button : {chat, joined, post})
            line->addWidget(button, 1);
    } else if (community.isPending()) {
        // The text has two lines, which is why the minimum height is raised from 40 to 48 just
        // below.
        auto *waiting = actionButton(QStringLiteral("已申请\n等待管理员审核"), QStringLiteral("hourglass_empty"), true);
        waiting->setMinimumHeight(48);
        waiting->setEnabled(false);
        line->addWidget(waiting, 1);
    } else {
        auto *join = actionButton(QStringLiteral("加入社群"), QString(), true);
        join->setEnabled(!_joinOrLeaveRunning);
        connect(join, &QPushButton::clicked, this,
                [this] { startDetached(_handleJoin(), QStringLiteral("community join")); });
        line->addWidget(join, 1);
    }
    // Remembered for actionButtons(); the latest row built replaces the one before.
    _actionRow = row;
    return row;
}

QWidget *CommunityDetailScreen::_buildDynamicToolbar()
{
    auto *toolbar = new QWidget;
    auto *column = new QVBoxLayout(toolbar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ThinDivider);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 12, 16, 8);
    row->setSpacing(8);
    row->addWidget(label(QStringLiteral("社群动态"), 17, &AppColors::textPrimary, true));
    row->addStretch();
    const auto chip = [this](const QString &text, bool selected, bool hot) {
        auto *button = new QPushButton(text);
        button->setObjectName(hot ? QStringLiteral("hotChip") : QStringLiteral("latestChip"));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(30);
        // The colours follow the captured flag and not the button's checked state, so a click
        // recolours the chips only when a new state rebuilds the toolbar.
        followTheme(button, [button, selected] {
            button->setStyleSheet(
                selected ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                          "border-radius: 15px; padding: 0 14px; }")
                               .arg(AppColors::accent().name())
                         : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                          "border-radius: 15px; padding: 0 14px; }")
                               .arg(AppColors::textSecondary().name(), AppColors::borderDivider().name()));
        });
        connect(button, &QPushButton::clicked, this, [this, hot] { _sortBy(hot); });
        return button;
    };
    // Each chip is compared with the sort order separately, so a value other than these two would
    // leave both unselected.
    row->addWidget(chip(QStringLiteral("最新"), _state.sortBy == QLatin1String("latest"), false));
    row->addWidget(chip(QStringLiteral("热门"), _state.sortBy == QLatin1String("hot"), true));
    column->addLayout(row);
    return toolbar;
}

// Reads nothing from _state, so createRow can build it once and no binding is needed.
QWidget *CommunityDetailScreen::_buildPostEmptyState()
{
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("postEmptyState"));
    auto *column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 32, 24, 64);
    column->setSpacing(8);
    column->addWidget(new SvgIconView(iconPath + QStringLiteral("auto_awesome.svg"), {36, 36}, AppColors::accent()), 0,
                      Qt::AlignHCenter);
    column->addWidget(label(QStringLiteral("还没有社群动态"), 15, &AppColors::textPrimary, true), 0, Qt::AlignHCenter);
    column->addWidget(label(QStringLiteral("加入讨论，发布第一条有价值的分享。"), 13, &AppColors::textSecondary), 0,
                      Qt::AlignHCenter);
    return empty;
}

// Leaves _state and the chips alone: the new order comes back through the subscription. Pressing
// the chip already selected loads the posts again.
void CommunityDetailScreen::_sortBy(bool hot)
{
    if (CommunityDetailNotifier *shown = notifier())
        startDetached(shown->loadPosts(hot), QStringLiteral("community posts"));
}

// Builds the entries from the user's role: a plain member gets members and leave, while an owner
// gets a separator and disband after members. The values must match the strings that
// _handleMenuAction compares.
QList<CommunityDetailScreen::MenuEntry> CommunityDetailScreen::_buildMenuItems(const Community &community) const
{
    QList<MenuEntry> entries;
    if (community.isManager())
        entries.append({QStringLiteral("manage"), QStringLiteral("管理社群")});
    entries.append({QStringLiteral("members"), QStringLiteral("查看成员")});
    // The server never lets the founder leave (only disband): it is not offered.
    if (community.isMember() && !community.isOwner())
        entries.append({QStringLiteral("leave"), QStringLiteral("退出社群")});
    if (community.isOwner()) {
        // An entry with an empty value stands for a separator; _openMenu tests for that before it
        // adds an action.
        entries.append({QString(), QString()});
        entries.append({QStringLiteral("disband"), QStringLiteral("解散社群"), true});
    }
    return entries;
}

void CommunityDetailScreen::_openMenu()
{
    if (!_state.community)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("communityMenu"));
    // Each opening makes a new menu. Closing deletes it, so menus do not pile up as children of
    // the screen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry &entry : _buildMenuItems(*_state.community)) {
        if (entry.value.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry.label);
        action->setData(entry.value);
        if (entry.destructive)
            action->setIcon(QIcon(SvgIcon::pixmap(iconPath + QStringLiteral("delete_outline.svg"), {18, 18},
                                                  QColor(0xF4, 0x21, 0x2E), 2.0)));
    }
    QPointer<CommunityDetailScreen> self(this);
    connect(menu, &QMenu::triggered, this, [self](QAction *action) {
        // The value is copied out of the action before the coroutine starts, because the action
        // goes away with its menu.
        if (self)
            startDetached(self->_handleMenuAction(action->data().toString()), QStringLiteral("community menu"));
    });
    // Lines up the right edges of menu and button: for a menu 160 wide and the button of 38 the
    // offset is -122, so the menu opens to the left and just below. popup returns at once, unlike
    // exec.
    menu->popup(_more->mapToGlobal(QPoint(_more->width() - menu->sizeHint().width(), _more->height())));
}

QCoro::Task<> CommunityDetailScreen::_handleMenuAction(QString value)
{
    // The state may have changed while the menu was open, so the community is tested again here. A
    // value that matches none of the branches does nothing.
    if (!_state.community)
        co_return;
    const qint64 id = _state.community->id;
    if (value == QLatin1String("manage")) {
        if (Navigator *navigator = Navigator::of(this)) {
            auto push = navigator->pushNamed(QStringLiteral("/communities/%1/manage").arg(id));
            co_await std::move(push);
        }
    } else if (value == QLatin1String("members")) {
        _showMembers();
    } else if (value == QLatin1String("leave")) {
        auto leaving = _handleLeave();
        co_await std::move(leaving);
    } else if (value == QLatin1String("disband")) {
        auto disbanding = _confirmDisband();
        co_await std::move(disbanding);
    }
}

// The chat opens under its route's name, with the community's own name and
// picture for its title, which the route alone cannot carry. The run lasts
// until the chat is closed.
QCoro::Task<> CommunityDetailScreen::_openChat()
{
    if (!_state.community)
        co_return;
    // Copied because the coroutine is suspended while the chat is open and _state may be replaced
    // meanwhile. The route's builder captures a copy of its own for the same reason.
    const Community community = *_state.community;
    // Detached, so opening the chat does not wait for the prefetch.
    startDetached(ChatPrefetchService::instance().prefetchCommunityChat(community.id),
                  QStringLiteral("community chat prefetch"));
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    auto route = std::make_unique<PageRoute>(
        RouteSettings{QStringLiteral("/communities/%1/chat").arg(community.id), {}},
        [community] { return new CommunityChatScreen(community.id, community.name, community.avatarUrl); });
    QCoro::Task<QVariant> pushing = navigator->push(std::move(route));
    co_await std::move(pushing);
}

void CommunityDetailScreen::_showMembers()
{
    if (!_state.community)
        return;
    BottomSheetOptions options;
    options.draggable = true;
    options.initialHeightFraction = 0.6;
    // Detached as well, so the menu's coroutine ends without waiting for the sheet to close; the
    // sheet's result is not used.
    startDetached([](QCoro::Task<QVariant> sheet) -> QCoro::Task<> { co_await std::move(sheet); }(BottomSheet::open(
                                                      this, new CommunityMembersSheet(_state.community->id), options)),
                  QStringLiteral("community members"));
}

QCoro::Task<> CommunityDetailScreen::_navigateToCreatePost()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !_state.community)
        co_return;
    QPointer<CommunityDetailScreen> self(this);
    // Read from _state before the await, after which the community may have changed or gone.
    const QVariantMap arguments{{QStringLiteral("community_id"), _state.community->id},
                                {QStringLiteral("community_name"), _state.community->name}};
    auto composing = navigator->pushNamed(AppRoutes::createPost, arguments);
    const QVariant result = co_await std::move(composing);
    // Only a real bool of true counts. A page closed without a result gives an invalid QVariant,
    // and a non-zero number, which toBool() would accept, is refused by the type test. The reload
    // uses false, the value behind the latest chip, whatever order was selected before.
    if (self && result.typeId() == QMetaType::Bool && result.toBool() && self->notifier())
        startDetached(self->notifier()->loadPosts(false), QStringLiteral("community posts"));
}

// Reloads the community list, which has a provider of its own and is not changed by this page's
// notifier. Does nothing before a container is found.
void CommunityDetailScreen::_reloadSquare()
{
    if (_container)
        startDetached(_container->readNotifier(communityListProvider).loadInitial(), QStringLiteral("community list"));
}

// Looks for the host from this widget, so a coroutine must make sure the screen still exists
// before calling it.
void CommunityDetailScreen::_showSnackBar(const QString &text)
{
    SnackBarHost::of(this).show(SnackBarRequest{text});
}

// Joins directly, or asks for a reason first when the community needs approval. The flag is set
// before the first await, so a second click during the dialog or the request returns at once.
QCoro::Task<> CommunityDetailScreen::_handleJoin()
{
    if (!_state.community || _state.community->isPending() || _joinOrLeaveRunning)
        co_return;
    const Community community = *_state.community;
    _joinOrLeaveRunning = true;
    // Redraws the header so that its join or leave button shows as disabled.
    _build(_state);
    QPointer<CommunityDetailScreen> self(this);
    try {
        std::optional<QString> reason;
        if (community.isApproval()) {
            auto asking = CommunityJoinDialog::ask(this);
            reason = co_await std::move(asking);
            if (!self)
                co_return;
        }
        // An approval dialog that gives no reason sends no request, yet still runs on to the end,
        // where the flag is cleared. An open community is joined with an empty reason.
        if (!community.isApproval() || reason) {
            auto joining = CommunityApiService::instance().join(community.id, reason);
            const RawApiResponse answer = co_await std::move(joining);
            if (!self)
                co_return;
            if (!answer.success) {
                _showSnackBar(apiFailureMessage(answer, actionFailed));
            } else if (community.isApproval()) {
                // An application changes only the status, and the page is not loaded again; the
                // header then shows the disabled waiting button.
                notifier()->updateMembershipStatus(QStringLiteral("pending"));
                _reloadSquare();
                _showSnackBar(QStringLiteral("申请已提交，等待审核"));
            } else {
                // Sets the membership first and then loads the community again, since joining can
                // change more than the status.
                notifier()->updateMembershipStatus(QStringLiteral("active"), QStringLiteral("member"));
                startDetached(notifier()->load(), QStringLiteral("community detail"));
                _reloadSquare();
            }
        }
    } catch (...) {
        if (self)
            _showSnackBar(actionFailed);
    }
    if (!self)
        co_return;
    // Success, refusal, a cancelled dialog and an exception all arrive here while the screen
    // exists; without the reset the buttons would stay disabled. The redraw uses _state as it is
    // now, including changes made during the awaits.
    _joinOrLeaveRunning = false;
    _build(_state);
}

// Reached from the joined button and from the menu. The menu entry is not disabled during a run,
// so the flag test is what stops a second request from there.
QCoro::Task<> CommunityDetailScreen::_handleLeave()
{
    if (!_state.community || _joinOrLeaveRunning)
        co_return;
    const qint64 id = _state.community->id;
    _joinOrLeaveRunning = true;
    _build(_state);
    QPointer<CommunityDetailScreen> self(this);
    try {
        auto leaving = CommunityApiService::instance().leave(id);
        const RawApiResponse answer = co_await std::move(leaving);
        if (!self)
            co_return;
        if (!answer.success) {
            _showSnackBar(apiFailureMessage(answer, actionFailed));
        } else {
            // The status is not changed locally, as it is after joining; the page shows the new
            // membership when this load delivers its state.
            startDetached(notifier()->load(), QStringLiteral("community detail"));
            _reloadSquare();
        }
    } catch (...) {
        if (self)
            _showSnackBar(actionFailed);
    }
    if (!self)
        co_return;
    _joinOrLeaveRunning = false;
    _build(_state);
}

QCoro::Task<> CommunityDetailScreen::_confirmDisband()
{
    if (!_state.community)
        co_return;
    const qint64 id = _state.community->id;
    QPointer<CommunityDetailScreen> self(this);
    auto asking = ConfirmDialog::ask(this, {.title = QStringLiteral("解散社群"),
                                            .message = QStringLiteral("确定要解散社群吗？此操作不可撤销。"),
                                            .confirmText = QStringLiteral("确认解散"),
                                            .cancelText = QStringLiteral("取消"),
                                            .destructive = true});
    const bool confirmed = co_await std::move(asking);
    // The screen is tested first, as it may have been closed while the dialog was open. Declining
    // ends here, before any request.
    if (!self || !confirmed)
        co_return;
    try {
        auto disbanding = CommunityApiService::instance().disband(id);
        const RawApiResponse answer = co_await std::move(disbanding);
        if (!self)
            co_return;
        if (!answer.success) {
            _showSnackBar(apiFailureMessage(answer, disbandFailed));
        } else if (Navigator *navigator = Navigator::of(this)) {
            // The page leaves along with its community, so there is no state to refresh. A refusal
            // keeps the page open and shows a message.
            navigator->pop();
        }
    } catch (...) {
        if (self)
            _showSnackBar(disbandFailed);
    }
}

// Takes the post by value, because the list it came from can be replaced while the request runs.
QCoro::Task<> CommunityDetailScreen::_togglePostLike(Post post)
{
    QPointer<CommunityDetailScreen> self(this);
    auto toggling = _likes.toggle(post, QPointer<QObject>(this),
                                  [self](qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked) {
        // The change goes through the notifier and not into _state, so it comes back to the rows
        // by way of _build. The arguments are passed on unchanged, including the optional
        // condition.
        if (self && self->notifier())
            self->notifier()->applyPostLikeDelta(postId, isLiked, delta, onlyIfLiked);
    });
    const std::optional<QString> failure = co_await std::move(toggling);
    // A failure holds the text to show; no value means there is nothing to report.
    if (self && failure)
        SnackBarHost::of(this).show(SnackBarRequest{*failure, {}, SnackBarRequest::quickDuration});
}
