/*
 * Draws the community square: an app bar with search and create buttons above a lazy list of an
 * introduction card, the user's own communities and the discovered ones. The first show inside a
 * provider container subscribes to communityListProvider and queues a load; each new state goes
 * through _buildBody, which stores it and shows the error page or the list. The list calls back
 * into count, kindOf, createRow and bindRow, which read the stored state, so storing comes before
 * resetting. Search mode is a flag of the screen itself, while searches and loads go to the
 * notifier.
 */
#include "screens/community/community_list_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/community/community_list_notifier.h"
#include "routes/app_routes.h"
#include "screens/community/community_view_parts.h"
#include "widgets/states/list_page_body.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace CommunityViewParts;

// Shown in two places: the app bar, which hides it while searching, and the heading of the
// introduction card.
const QString CommunityListScreen::title = QStringLiteral("Karvo 社群广场");

namespace {

// A card that reports a click anywhere on it.
class TapCard : public QWidget {
public:
    // May be empty, in which case clicks do nothing. Cards in reused rows get a new one on every
    // bind.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release has to happen inside the card, so pressing and then dragging off it cancels
        // the tap. Both the position and rect() are in the card's own coordinates.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

// The blue introduction card.
class HeroCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Both ends of the gradient are the accent colour and differ only in opacity, 0.96 down to
        // 0.72. The colour is read on every paint, so a repaint is enough to pick up a new accent.
        QColor from = AppColors::accent();
        from.setAlphaF(0.96);
        QColor to = AppColors::accent();
        to.setAlphaF(0.72);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.setPen(Qt::NoPen);
        // The shadow goes first, since the card is painted over it. It starts 3 px down and
        // reaches the bottom edge, while the card stops 3 px short of it, so a thin dark rim shows
        // below.
        painter.setBrush(QColor(0, 0, 0, 18));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, 0), 20, 20);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -3), 20, 20);
    }
};

// Gives a list row its outer spacing by wrapping the content in a holder, which becomes the
// content's parent. The holder itself has no parent yet: whoever receives it must place it or
// delete it.
QWidget *padded(QWidget *content, int left, int top, int right, int bottom)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(left, top, right, bottom);
    column->addWidget(content);
    return holder;
}

// A grey block standing in for text while the list loads.
QWidget *bar(int width, int height)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("skeletonBar"));
    block->setAttribute(Qt::WA_StyledBackground, true);
    block->setFixedHeight(height);
    // A width of 0 leaves the block free to take whatever width its layout gives it.
    if (width > 0)
        block->setFixedWidth(width);
    followTheme(block, [block] {
        block->setStyleSheet(QStringLiteral("#skeletonBar { background: %1; border-radius: 6px; }")
                                 .arg(AppColors::borderLight().name()));
    });
    return block;
}

// Both pills of a discovery card hold a label named pillText, so a lookup has to start from the
// pill and not from the row, as _bindDiscoveryItem does.
QWidget *metaPill(const QString &icon, const QString &text)
{
    auto *pill = new QWidget;
    pill->setObjectName(QStringLiteral("metaPill"));
    pill->setAttribute(Qt::WA_StyledBackground, true);
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    row->addWidget(new SvgIconView(iconPath + icon + QStringLiteral(".svg"), {13, 13}, &AppColors::textSecondary));
    auto *shown = label(text, 12, &AppColors::textSecondary);
    shown->setObjectName(QStringLiteral("pillText"));
    row->addWidget(shown);
    followTheme(pill, [pill] {
        pill->setStyleSheet(QStringLiteral("#metaPill { background: %1; border-radius: 11px; }")
                                .arg(AppColors::backgroundSecondary().name()));
    });
    return pill;
}

} // namespace

CommunityListScreen::CommunityListScreen(QWidget *parent)
    : QWidget(parent), _bar(new AppBar(title)), _field(new QLineEdit),
      _searchButton(iconButton(QStringLiteral("search"), QStringLiteral("搜索社群"))),
      _createButton(iconButton(QStringLiteral("group_add"), QStringLiteral("创建社群"))), _body(new ListPageBody)
{
    // Makes Qt fill the screen with the palette's Window colour, which the theme follower at the
    // end of the constructor sets.
    setAutoFillBackground(true);
    _field->setPlaceholderText(QStringLiteral("搜索社群、话题或兴趣..."));
    _field->setFrame(false);
    _field->setVisible(false);
    _field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFontStyle(_field, 16);
    connect(_field, &QLineEdit::returnPressed, this, &CommunityListScreen::submitSearch);
    connect(_searchButton, &QToolButton::clicked, this, &CommunityListScreen::toggleSearchMode);
    connect(_createButton, &QToolButton::clicked, this, [this] {
        // Without a navigator above the screen the click does nothing. The wrapper coroutine drops
        // the route's result. It captures nothing and takes the push as a parameter because
        // parameters move into the coroutine frame, whereas captures would stay in the temporary
        // lambda and dangle after the first suspension.
        if (Navigator *navigator = Navigator::of(this))
            startDetached([](QCoro::Task<QVariant> push) -> QCoro::Task<> { co_await std::move(push); }(
                                                             navigator->pushNamed(AppRoutes::communityCreate)),
                          QStringLiteral("community create"));
    });
    _bar->addTrailing(_field);
    _bar->addTrailing(_searchButton);
    _bar->addTrailing(_createButton);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_bar);
    column->addWidget(_body, 1);
    followTheme(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::background());
        setPalette(palette);
    });
    // Gives the screen a body before it is first shown, when no provider container has been looked
    // up yet. Must stay last, as it uses the widgets set up above.
    _buildBody(_state);
}

CommunityListScreen::~CommunityListScreen()
{
    // The list is a descendant widget, so QWidget's destructor deletes it only after this class's
    // part of the object is gone. Detaching the adapter here keeps the list from calling into it
    // during that time. There may be no list, for instance before one was ever shown.
    if (LazyListView *list = _body->list())
        list->setAdapter(nullptr);
}

QString CommunityListScreen::bodyKind() const
{
    return _body->kind();
}

void CommunityListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The lookup waits for a show because the constructor runs before the screen is placed under a
    // container. Once one is found, later shows return here and neither subscribe again nor
    // reload; a show that finds none leaves the next one to retry.
    if (_container)
        return;
    _container = ProviderContainer::of(this);
    if (!_container)
        return;
    _subscription = _container->listen(
        communityListProvider, [this](const CommunityListState &state) { _buildBody(state); }, true);
    // After the first build, never inside it.
    QMetaObject::invokeMethod(this, &CommunityListScreen::loadInitial, Qt::QueuedConnection);
}

// Used by the first show, the retry button and the closing of search. The task runs detached, and
// its outcome reaches the screen as a new provider state.
void CommunityListScreen::loadInitial()
{
    if (_container)
        startDetached(_container->readNotifier(communityListProvider).loadInitial(), QStringLiteral("community list"));
}

// Opening search only swaps the bar's contents and texts; nothing is requested until Return is
// pressed. Closing it clears the field and loads the initial list again, so that search results do
// not stay behind.
void CommunityListScreen::toggleSearchMode()
{
    _searchMode = !_searchMode;
    // Relies on the title being the first PlainLabel found in the bar; keep that in mind before
    // adding another label there.
    if (QWidget *shownTitle = _bar->findChild<PlainLabel *>())
        shownTitle->setVisible(!_searchMode);
    _field->setVisible(_searchMode);
    _searchButton->setToolTip(_searchMode ? QStringLiteral("关闭搜索") : QStringLiteral("搜索社群"));
    setButtonIcon(_searchButton, _searchMode ? QStringLiteral("close") : QStringLiteral("search"),
                  AppColors::textPrimary());
    if (_searchMode) {
        _field->setFocus();
    } else {
        _field->clear();
        loadInitial();
    }
    // The flag is not part of the provider state, so no new state would arrive to refresh the
    // heading, its note and the empty card, whose texts depend on it.
    _buildBody(_state);
}

void CommunityListScreen::submitSearch()
{
    // Outer blanks are dropped, so "  photo " searches for "photo". A blank field is ignored and
    // leaves the list as it is; the way back to the initial list is to close search.
    const QString keyword = _field->text().trimmed();
    if (keyword.isEmpty() || !_container)
        return;
    startDetached(_container->readNotifier(communityListProvider).search(keyword), QStringLiteral("community search"));
}

// Builds the route from the id: 42 opens "/communities/42". The push is passed to the wrapper as a
// parameter for the same lifetime reason as in the create button's handler.
void CommunityListScreen::openCommunity(qint64 communityId)
{
    if (Navigator *navigator = Navigator::of(this))
        startDetached(
            [](QCoro::Task<QVariant> push) -> QCoro::Task<> {
                co_await std::move(push);
            }(navigator->pushNamed(QStringLiteral("/communities/") + QString::number(communityId))),
            QStringLiteral("community open"));
}

void CommunityListScreen::_buildBody(const CommunityListState &state)
{
    // Stored before anything is shown, as the adapter methods read _state. The constructor and
    // toggleSearchMode pass _state itself, so this has to stand a self-assignment.
    _state = state;
    // An error takes over the page only when there are no discovered communities to show. With 10
    // of them loaded, a failed reload leaves the list in place. The user's own communities do not
    // count here: with only those present, the error page still appears.
    if (state.error && state.discovered.isEmpty()) {
        auto *view = new QWidget;
        auto *column = new QVBoxLayout(view);
        column->addStretch();
        column->addWidget(
            new SvgIconView(iconPath + QStringLiteral("cloud_off.svg"), {48, 48}, &AppColors::textTertiary), 0,
            Qt::AlignHCenter);
        column->addWidget(label(QStringLiteral("社群加载失败"), 15, &AppColors::textSecondary), 0, Qt::AlignHCenter);
        auto *retry = new TextButton(QStringLiteral("重新加载"));
        retry->setObjectName(QStringLiteral("reloadButton"));
        connect(retry, &QAbstractButton::clicked, this, &CommunityListScreen::loadInitial);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch();
        _body->show(view, QStringLiteral("error"));
        return;
    }
    // The callback below may run when the container is already gone, so it holds a guarded pointer
    // and checks it first.
    QPointer<ProviderContainer> container = _container;
    _body->showList(this, 120, [container]() -> QCoro::Task<> {
        if (!container)
            co_return;
        // The captured container is read only before the co_await. Captures belong to the lambda
        // object and not to the coroutine frame, so code added after the suspension must not use
        // them; the task itself is a local and lives in the frame.
        auto loading = container->readNotifier(communityListProvider).loadInitial();
        co_await std::move(loading);
    });
    // The new state may change the number and the kinds of rows, so the list has to ask for them
    // afresh.
    if (LazyListView *list = _body->list())
        list->reset();
}

int CommunityListScreen::count() const
{
    // Three fixed rows come first, then one per discovered community, or a single placeholder when
    // there are none: 0 communities give 4 rows, 1 also gives 4, and 10 give 13.
    return 3 + std::max<int>(1, static_cast<int>(_state.discovered.size()));
}

int CommunityListScreen::kindOf(int index) const
{
    // The position doubles as the kind, so the three leading kinds must keep the values 0 to 2 in
    // display order. A further fixed row would also change the 3 in count() and in bindRow.
    if (index < 3)
        return index;
    if (!_state.discovered.isEmpty())
        return communityRow;
    // One placeholder row follows the fixed rows: the skeleton during a load, the empty card
    // otherwise.
    return _state.isLoading ? skeletonRow : emptyRow;
}

// Builds a row by kind alone, without knowing its index. The introduction card and the skeleton
// are complete at this point; a community row is an empty frame that bindRow fills and may fill
// again for another community.
QWidget *CommunityListScreen::createRow(int kind)
{
    switch (kind) {
    case heroRow:
        return padded(_buildHeroHeader(), 16, 16, 16, 8);
    case communityRow:
        return _buildDiscoveryItem();
    case skeletonRow:
        return _buildDiscoverySkeleton();
    default:
        // The own row, the header and the empty card depend on the state: rebuilt on every bind.
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        return holder;
    }
}

void CommunityListScreen::bindRow(QWidget *row, int index)
{
    const int kind = kindOf(index);
    if (kind == communityRow) {
        // Community rows start after the three fixed ones, so index 3 shows discovered entry 0.
        _bindDiscoveryItem(row, _state.discovered.at(index - 3));
        return;
    }
    if (kind == heroRow || kind == skeletonRow)
        return;
    QLayout *column = row->layout();
    // takeAt passes ownership of the layout item to this loop, and deleting an item does not
    // delete its widget, so both are deleted. It returns null once the layout is empty, which ends
    // the loop.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (kind == mineRow)
        column->addWidget(_buildMyCommunitiesSection());
    else if (kind == headerRow)
        column->addWidget(_buildDiscoveryHeader());
    else
        column->addWidget(_buildEmptyDiscoveryState());
}

QWidget *CommunityListScreen::_buildHeroHeader()
{
    auto *card = new HeroCard;
    card->setObjectName(QStringLiteral("heroCard"));
    auto *row = new QHBoxLayout(card);
    // The bottom margin is 20 plus the 3 px that HeroCard leaves free below the card for its
    // shadow, so the contents stay centred on the painted card.
    row->setContentsMargins(20, 20, 20, 23);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *heading = label(title, 22, Qt::white, true);
    auto *line = label(QStringLiteral("找到同频的人，一起沉淀作品、想法和长期讨论。"), 13, QColor(255, 255, 255, 230));
    line->setWordWrap(true);
    texts->addWidget(heading);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("heroTile"));
    tile->setAttribute(Qt::WA_StyledBackground, true);
    tile->setFixedSize(52, 52);
    tile->setStyleSheet(QStringLiteral("#heroTile { background: rgba(255,255,255,0.2); border-radius: 14px; }"));
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->addWidget(new SvgIconView(iconPath + QStringLiteral("groups_outlined.svg"), {28, 28}, Qt::white), 0,
                          Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    return card;
}

QWidget *CommunityListScreen::_buildMyCommunitiesSection()
{
    if (_state.my.isEmpty()) {
        auto *hint = new QWidget;
        hint->setObjectName(QStringLiteral("myCommunitiesHint"));
        styleCard(hint);
        auto *row = new QHBoxLayout(hint);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        row->addWidget(
            new SvgIconView(iconPath + QStringLiteral("bookmark_border.svg"), {22, 22}, AppColors::accent()));
        auto *text = label(QStringLiteral("加入社群后，它们会出现在这里，方便你快速回到常逛的地方。"), 13,
                           &AppColors::textSecondary);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        return padded(hint, 16, 8, 16, 8);
    }
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    // No margin on the right: the strip runs to the screen's edge while scrolling. The 16 px are
    // added inside the strip instead and appear after its last card.
    column->setContentsMargins(16, 8, 0, 8);
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("我的社群"), 17, &AppColors::textPrimary, true));
    auto *strip = new QWidget;
    auto *cards = new QHBoxLayout(strip);
    cards->setContentsMargins(0, 0, 16, 0);
    cards->setSpacing(12);
    for (const Community &community : std::as_const(_state.my))
        cards->addWidget(_buildMyCommunityCard(community));
    cards->addStretch();
    auto *scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("myCommunities"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(strip);
    // Lets the strip grow to the viewport's width when there are few cards, with the stretch
    // keeping them on the left. With many cards the strip's minimum width exceeds the viewport and
    // it scrolls sideways.
    scroller->setWidgetResizable(true);
    scroller->setFixedHeight(104 + 8);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must follow setWidget, which turns on autoFillBackground for the strip. With both fills off,
    // the screen's background shows through behind the cards.
    scroller->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    column->addWidget(scroller);
    return section;
}

QWidget *CommunityListScreen::_buildMyCommunityCard(const Community &community)
{
    auto *card = new TapCard;
    card->setObjectName(QStringLiteral("myCommunityCard"));
    card->setProperty("communityId", community.id);
    card->setFixedWidth(84);
    card->setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(communityAvatar(community, 31), 0, Qt::AlignHCenter);
    auto *name = new ElidedLabel(community.name);
    setFontStyle(name, 12, QFont::DemiBold);
    setTextColor(name, &AppColors::textPrimary);
    name->setMaximumWidth(84);
    column->addWidget(name, 0, Qt::AlignHCenter);
    // Copied out because the tap may come long after this call, when the state holding the
    // community has been replaced.
    const qint64 id = community.id;
    card->onTap = [this, id] { openCommunity(id); };
    return card;
}

QWidget *CommunityListScreen::_buildDiscoveryHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("discoveryHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 4);
    auto *heading =
        label(_searchMode ? QStringLiteral("搜索结果") : QStringLiteral("精选发现"), 17, &AppColors::textPrimary, true);
    heading->setObjectName(QStringLiteral("discoveryTitle"));
    auto *note =
        label(_searchMode ? QStringLiteral("按相关度排序") : QStringLiteral("持续更新"), 12, &AppColors::textTertiary);
    note->setObjectName(QStringLiteral("discoveryNote"));
    row->addWidget(heading);
    row->addStretch();
    row->addWidget(note);
    return header;
}

// Builds the card without data. The object names are a contract with _bindDiscoveryItem, which
// looks the parts up by name and uses the results unchecked, so a name has to change in both
// methods together.
QWidget *CommunityListScreen::_buildDiscoveryItem()
{
    auto *card = new TapCard;
    card->setObjectName(QStringLiteral("discoveryItem"));
    styleCard(card);
    card->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 10, 14);
    row->setSpacing(12);
    auto *avatar = new AvatarView(30);
    avatar->setObjectName(QStringLiteral("communityAvatar"));
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *name = new ElidedLabel;
    name->setObjectName(QStringLiteral("communityName"));
    setFontStyle(name, 16, QFont::Bold);
    setTextColor(name, &AppColors::textPrimary);
    texts->addWidget(name);
    auto *description = label(QString(), 13, &AppColors::textSecondary);
    description->setObjectName(QStringLiteral("communityDescription"));
    description->setWordWrap(true);
    // Limits the description to two lines plus 2 px: a line spacing of 18 gives 38 px. Longer text
    // is cut off there, which keeps card heights within bounds.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(description);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    auto *members = metaPill(QStringLiteral("people_outlined"), QString());
    members->setObjectName(QStringLiteral("membersPill"));
    auto *postsPill = metaPill(QStringLiteral("article_outlined"), QString());
    postsPill->setObjectName(QStringLiteral("postsPill"));
    pills->addWidget(members);
    pills->addWidget(postsPill);
    pills->addStretch();
    texts->addLayout(pills);
    row->addLayout(texts, 1);
    row->addWidget(new SvgIconView(iconPath + QStringLiteral("chevron_right.svg"), {20, 20}, &AppColors::textTertiary),
                   0, Qt::AlignVCenter);
    return padded(card, 16, 6, 16, 6);
}

void CommunityListScreen::_bindDiscoveryItem(QWidget *row, const Community &community)
{
    // TapCard has no Q_OBJECT, so findChild can only check for a QWidget here, and the cast rests
    // on the object name. No other widget in the row may carry it.
    auto *card = row->findChild<TapCard *>(QStringLiteral("discoveryItem"));
    card->setProperty("communityId", community.id);
    const qint64 id = community.id;
    // Replaces the handler of the community shown before; otherwise a reused row would open the
    // wrong one.
    card->onTap = [this, id] { openCommunity(id); };
    bindCommunityAvatar(row->findChild<AvatarView *>(QStringLiteral("communityAvatar")), community);
    row->findChild<ElidedLabel *>(QStringLiteral("communityName"))->setText(community.name);
    auto *description = row->findChild<PlainLabel *>(QStringLiteral("communityDescription"));
    const QString text = community.description.value_or(QString()).trimmed();
    description->setText(text);
    // Set on every bind in both directions, as the row may have been hidden or shown for its last
    // community. A missing or blank description takes no space, and the pills move up.
    description->setVisible(!text.isEmpty());
    row->findChild<QWidget *>(QStringLiteral("membersPill"))
        ->findChild<PlainLabel *>(QStringLiteral("pillText"))
        ->setText(QString::number(community.memberCount) + QStringLiteral(" 成员"));
    row->findChild<QWidget *>(QStringLiteral("postsPill"))
        ->findChild<PlainLabel *>(QStringLiteral("pillText"))
        ->setText(QString::number(community.postCount) + QStringLiteral(" 动态"));
}

// All three placeholder cards form one list row, matching the single placeholder that count()
// adds. They hold no data, so bindRow leaves the row alone.
QWidget *CommunityListScreen::_buildDiscoverySkeleton()
{
    auto *skeleton = new QWidget;
    skeleton->setObjectName(QStringLiteral("discoverySkeleton"));
    auto *column = new QVBoxLayout(skeleton);
    column->setContentsMargins(16, 6, 16, 6);
    column->setSpacing(12);
    for (int i = 0; i < 3; ++i) {
        auto *card = new QWidget;
        styleCard(card);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        auto *circle = bar(60, 60);
        circle->setStyleSheet(QStringLiteral("#skeletonBar { border-radius: 30px; }"));
        // bar() has already registered a follower that styles this block with 6 px corners. This
        // one has to take effect after it: a radius of 30, half of the 60 px side, makes the block
        // a circle.
        followTheme(circle, [circle] {
            circle->setStyleSheet(QStringLiteral("#skeletonBar { background: %1; border-radius: 30px; }")
                                      .arg(AppColors::borderLight().name()));
        });
        row->addWidget(circle, 0, Qt::AlignTop);
        auto *bars = new QVBoxLayout;
        bars->setSpacing(8);
        bars->addWidget(bar(140, 14));
        bars->addWidget(bar(0, 12));
        auto *shortRow = new QHBoxLayout;
        // Stretch factors 58 and 42 make the last bar about 58% of the width, so 300 px give
        // roughly 174, like the short last line of a paragraph.
        shortRow->addWidget(bar(0, 12), 58);
        shortRow->addStretch(42);
        bars->addLayout(shortRow);
        row->addLayout(bars, 1);
        column->addWidget(card);
    }
    return skeleton;
}

QWidget *CommunityListScreen::_buildEmptyDiscoveryState()
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("emptyDiscovery"));
    styleCard(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(8);
    column->addWidget(new SvgIconView(iconPath + QStringLiteral("explore.svg"), {36, 36}, AppColors::accent()), 0,
                      Qt::AlignHCenter);
    auto *heading = label(QStringLiteral("还没有找到合适的社群"), 15, &AppColors::textPrimary, true);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    // Reached with nothing discovered, no error and no load running. The wording follows the
    // search flag, so the row has to be bound again when search is toggled.
    auto *line = label(_searchMode ? QStringLiteral("换个关键词试试，或创建一个新的兴趣据点。")
                                   : QStringLiteral("成为第一个把好想法聚起来的人。"),
                       13, &AppColors::textSecondary);
    line->setObjectName(QStringLiteral("emptyDiscoveryLine"));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    return padded(card, 16, 6, 16, 16);
}
