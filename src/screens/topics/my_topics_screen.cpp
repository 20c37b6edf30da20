/*
 * Shows two tabs of topics that load, fail and retry independently of each other. Each tab has an
 * entry in _lists with its topics, loading flag, error, page body and row adapter. The constructor
 * draws both tabs as loading and then starts both requests; _load writes the outcome into its
 * tab's entry and calls render, which picks the one view that fits. The adapters read the topics
 * through the screen on demand, so the lists must let go of them before the screen dies.
 */
#include "screens/topics/my_topics_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/search/discovery_navigation.h"
#include "screens/search/tap_row.h"
#include "services/api/api_response_reader.h"
#include "services/api/posts/topic_service.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/friend_skeleton.h"
#include "widgets/states/list_page_body.h"
#include "widgets/thin_divider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr QRgb defaultBadgeRgb = 0xFF3B82F6;
constexpr int badgeRadius = 22;
// Left margin 16, badge 2 * 22 = 44 and spacing 12 add up to 72, so the divider starts below the
// text. Change it along with the tile's margins or the badge.
constexpr int dividerIndent = 72;

// The round "#" badge in the topic's colour on a 12 % tint of it.
class TopicBadge : public QWidget {
public:
    TopicBadge() { setFixedSize(2 * badgeRadius, 2 * badgeRadius); }

    void setColor(const QColor &color)
    {
        _color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = _color;
        // The tint scales the colour's own alpha, so a see-through colour gets a fainter disc:
        // alpha 0.5 gives 0.12 * 0.5 = 0.06.
        tint.setAlphaF(0.12f * _color.alphaF());
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect());
        QFont font = painter.font();
        font.setPixelSize(20);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(_color);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("#"));
    }

private:
    QColor _color = QColor::fromRgba(defaultBadgeRgb);
};

class TopicTile : public TapRow {
public:
    TopicTile() : badge(new TopicBadge), name(new ElidedLabel), subtitle(new PlainLabel)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        row->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QFont bold = name->font();
        bold.setPixelSize(15);
        bold.setBold(true);
        name->setFont(bold);
        setFontStyle(subtitle, 13);
        texts->addWidget(name);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        chevron = new SvgIconView(QStringLiteral("assets/icons/chevron_right.svg"), QSize(20, 20));
        row->addWidget(chevron);
        // Nesting the row in the tile's own layout makes the tile the parent of the badge, labels
        // and chevron, which were created without one, so they are deleted with it.
        column->addLayout(row);
        divider = new ThinDivider(dividerIndent);
        column->addWidget(divider);
        followTheme(this, [this] {
            setTextColor(name, &AppColors::textPrimary);
            setTextColor(subtitle, &AppColors::textSecondary);
            chevron->setTint(AppColors::textTertiary());
        });
    }

    TopicBadge *badge;
    ElidedLabel *name;
    PlainLabel *subtitle;
    SvgIconView *chevron;
    ThinDivider *divider;
};

} // namespace

// Keeps no topics of its own: count and bindRow look at the screen's current list, so a reload
// needs no new adapter. The screen deletes it in its destructor.
class MyTopicsScreen::Rows : public LazyListAdapter {
public:
    Rows(MyTopicsScreen &screen, int tab) : _screen(screen), _tab(tab) {}

    int count() const override { return static_cast<int>(_screen.topics(_tab).size()); }
    QWidget *createRow(int) override { return new TopicTile; }
    void bindRow(QWidget *row, int index) override
    {
        const Topic &topic = _screen.topics(_tab).at(index);
        auto *tile = static_cast<TopicTile *>(row);
        tile->badge->setColor(MyTopicsScreen::_parseColor(topic.color));
        tile->name->setText(QLatin1Char('#') + topic.name);
        tile->subtitle->setText(MyTopicsScreen::_buildTopicSubtitle(topic));
        // The last row has no divider: of 3 topics, indices 0 and 1 show theirs, and for index 2
        // the test 3 < 3 fails.
        tile->divider->setVisible(index + 1 < count());
        MyTopicsScreen *screen = &_screen;
        // The topic is captured by value, since the reference above points into a list that a
        // reload replaces.
        tile->setOnTap([screen, topic] { screen->_navigateToTopicPosts(topic); });
    }

private:
    MyTopicsScreen &_screen;
    int _tab;
};

MyTopicsScreen::MyTopicsScreen(QWidget *parent) : QWidget(parent), _tabBar(new QTabBar), _pages(new QStackedWidget)
{
    setAutoFillBackground(true);
    _tabBar->setObjectName(QStringLiteral("myTopicTabs"));
    _tabBar->addTab(QStringLiteral("我关注的"));
    _tabBar->addTab(QStringLiteral("我引用过的"));
    _tabBar->setExpanding(true);
    _tabBar->setDrawBase(false);
    _tabBar->setFixedHeight(40);
    // Pages are added in TabIndex order, the same as the tabs above, so one number picks the tab,
    // the page and the entry in _lists.
    for (int tab = 0; tab < 2; ++tab) {
        _lists[tab].body = new ListPageBody;
        _lists[tab].rows = new Rows(*this, tab);
        _pages->addWidget(_lists[tab].body);
    }
    connect(_tabBar, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    followTheme(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::background());
        setPalette(palette);
        _tabBar->setStyleSheet(
            QStringLiteral("QTabBar#myTopicTabs::tab { height: 38px; border: none; border-bottom: 2px solid "
                           "transparent; color: %1; font-size: 14px; background: transparent; }"
                           "QTabBar#myTopicTabs::tab:selected { color: %2; border-bottom-color: %3; "
                           "font-weight: 600; }")
                .arg(AppColors::textSecondary().name(), AppColors::textPrimary().name(), AppColors::accent().name()));
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(QStringLiteral("我的话题")));
    column->addWidget(_tabBar);
    column->addWidget(_pages, 1);
    render(followedTab);
    render(referencedTab);
    startDetached(_loadAll(), QStringLiteral("my topics"));
}

MyTopicsScreen::~MyTopicsScreen()
{
    // The bodies are child widgets and are deleted only later, by the QWidget destructor. A list
    // view still on screen therefore drops its adapter before the adapter is deleted, or it would
    // be left with a dangling pointer. list() can be null, as when a body shows another view.
    for (List &list : _lists) {
        if (LazyListView *shown = list.body->list())
            shown->setAdapter(nullptr);
        delete list.rows;
    }
}

QString MyTopicsScreen::bodyKind(int tab) const
{
    return _lists.at(tab).body->kind();
}

QString MyTopicsScreen::_buildTopicSubtitle(const Topic &topic)
{
    QStringList parts;
    if (topic.postCount > 0)
        parts << QString::number(topic.postCount) + QStringLiteral(" 篇帖子");
    if (topic.followerCount > 0)
        parts << QString::number(topic.followerCount) + QStringLiteral(" 人关注");
    return parts.isEmpty() ? QStringLiteral("暂无内容") : parts.join(QStringLiteral(" · "));
}

// Reads RRGGBB or AARRGGBB in hex, with or without "#". "#10B981" loses its "#", gets FF in front
// as full opacity and becomes 0xFF10B981; eight digits bring their own alpha. A missing colour, an
// empty text or one that is not hex ends as the default blue.
QColor MyTopicsScreen::_parseColor(const std::optional<QString> &color)
{
    QString hex = color.value_or(QStringLiteral("#3b82f6"));
    hex.remove(QLatin1Char('#'));
    if (hex.size() == 6)
        hex.prepend(QStringLiteral("FF"));
    bool ok = false;
    const qulonglong value = hex.toULongLong(&ok, 16);
    if (!ok || hex.isEmpty())
        return QColor::fromRgba(defaultBadgeRgb);
    return QColor::fromRgba(static_cast<QRgb>(value & 0xFFFFFFFFu));
}

QCoro::Task<> MyTopicsScreen::_loadAll()
{
    // A QCoro task starts running when it is called, so both requests are under way before the
    // first await and the tabs load side by side. Nothing after that await touches the screen,
    // which may be gone by then.
    QCoro::Task<> followed = _load(followedTab);
    QCoro::Task<> referenced = _load(referencedTab);
    co_await std::move(followed);
    co_await std::move(referenced);
}

QCoro::Task<> MyTopicsScreen::_load(int tab)
{
    QPointer<MyTopicsScreen> self(this);
    // Three outcomes meet here: empty means something was thrown, success false a failed answer
    // with perhaps a message, success true the topics.
    std::optional<ApiResponse<QList<Topic>>> read;
    try {
        TopicService &service = TopicService::instance();
        QCoro::Task<RawApiResponse> request =
            tab == followedTab ? service.getFollowedTopics() : service.getReferencedTopics();
        const RawApiResponse response = co_await std::move(request);
        if (!self)
            co_return;
        // A success without data, or with a JSON null, counts as a failure, so the read below can
        // rely on a value.
        if (!response.success || !response.data || response.data->isNull())
            read = ApiResponse<QList<Topic>>{false,         std::nullopt, response.message, response.statusCode,
                                             response.code, false};
        else
            read = ApiResponse<QList<Topic>>{
                true,         ApiResponseReader::recordsFrom<Topic>(*response.data, {QStringLiteral("topics")}),
                std::nullopt, std::nullopt,
                std::nullopt, false};
    } catch (...) {
        // An exception can also arrive after the wait, when the screen may already be deleted.
        if (!self)
            co_return;
        read.reset();
    }
    List &list = _lists[tab];
    list.loading = false;
    if (!read) {
        list.error = QStringLiteral("网络错误");
    } else if (!read->success) {
        const QString message = read->message.value_or(QString());
        list.error = message.isEmpty() ? QStringLiteral("加载失败") : message;
    } else {
        list.topics = *read->data;
        // render tests the error before the topics, so an old one left here would hide the fresh
        // list.
        list.error.reset();
    }
    render(tab);
}

// The order of the tests counts: an empty topic list means that there are no topics only once
// neither a running load nor an error explains it.
void MyTopicsScreen::render(int tab)
{
    List &list = _lists[tab];
    if (list.loading) {
        if (list.body->kind() != QLatin1String("loading"))
            list.body->show(new FriendSkeleton, QStringLiteral("loading"));
        return;
    }
    if (list.error) {
        QPointer<MyTopicsScreen> self(this);
        list.body->show(new ErrorStateWidget(
                            *list.error,
                            [self, tab] {
            if (!self)
                return;
            // The message stays until the answer comes.
            self->_lists[tab].loading = true;
            startDetached(self->_load(tab), QStringLiteral("my topics retry"));
                            }),
                        QStringLiteral("error"));
        return;
    }
    if (list.topics.isEmpty()) {
        const bool followed = tab == followedTab;
        list.body->show(
            new EmptyStateWidget(followed ? QStringLiteral("assets/icons/tag.svg")
                                          : QStringLiteral("assets/icons/note_outlined.svg"),
                                 followed ? QStringLiteral("还没有关注任何话题") : QStringLiteral("还没有引用过话题"),
                                 followed ? QStringLiteral("去发现页面关注感兴趣的话题吧")
                                          : QStringLiteral("发布帖子时使用 #话题 即可引用"),
                                 64),
            QStringLiteral("empty"));
        return;
    }
    // The empty last argument is where the other two topic screens pass their reload, so this list
    // has no pull to refresh.
    list.body->showList(list.rows, 66, {});
}

void MyTopicsScreen::_navigateToTopicPosts(const Topic &topic)
{
    DiscoveryNavigation::openTopic(this, topic.name);
}
