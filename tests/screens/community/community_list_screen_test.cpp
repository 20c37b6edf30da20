/*
 * Exercises the community list screen against a scripted backend, checking what its rows show,
 * which requests it sends and where taps lead. Most tests go through openSquare(), which returns
 * once the first load has put the list on screen; the failed-load test opens the screen itself,
 * since an error body would never satisfy that wait. Replies that differ from the fixture's are
 * routed before the screen opens. Assertions compare the drawn rows with communityListProvider,
 * which the screen and the tests share through the container.
 */
#include "screens/community/community_list_screen.h"

#include "community_screen_fixture.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/plain_label.h"
#include "providers/community/community_list_notifier.h"
#include "widgets/states/list_page_body.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

class CommunityListScreenTest : public testing_support::CommunityScreenFixture {
protected:
    // Returns the screen even when the wait times out, because EXPECT_TRUE records the failure
    // without leaving the helper.
    CommunityListScreen *openSquare()
    {
        auto *screen = open(new CommunityListScreen, QStringLiteral("/communities"));
        EXPECT_TRUE(waitUntil([&] {
            const CommunityListState &state = container.read(communityListProvider);
            // The request count rules out a state that is not loading merely because nothing has
            // been asked yet. The body kind then makes sure the rows looked up later exist.
            return !state.isLoading && backend.requestsTo("GET", "/communities").size() > 0
                   && screen->bodyKind() == QLatin1String("list");
        }));
        QCoreApplication::processEvents();
        return screen;
    }

    // Row 1 holds the user's own communities, row 2 the discovery heading, and discovered entries
    // start at row 3, where the empty line stands when there are none.
    QWidget *row(CommunityListScreen *screen, int index) { return screen->body()->list()->rowWidget(index); }

    QString textIn(QWidget *row, const QString &name)
    {
        auto *label = row ? row->findChild<PlainLabel *>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }

    // The point is in the target's own coordinates, so the target has to be larger than 10 by 10
    // pixels for the click to land inside it.
    void tap(QWidget *target) { QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(10, 10)); }

    void search(CommunityListScreen *screen, const QString &text)
    {
        screen->searchField()->setText(text);
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
    }
};

TEST_F(CommunityListScreenTest, ShowsOwnAndFeaturedCommunitiesAndOpensTheOneTapped)
{
    CommunityListScreen *screen = openSquare();
    const CommunityListState &state = container.read(communityListProvider);
    ASSERT_EQ(state.my.size(), 2);
    ASSERT_EQ(state.discovered.size(), 6);
    const QList<QWidget *> cards = row(screen, 1)->findChildren<QWidget *>(QStringLiteral("myCommunityCard"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards.at(0)->findChild<ElidedLabel *>()->text(), QStringLiteral("上海漫展同好会"));
    EXPECT_EQ(textIn(row(screen, 2), "discoveryTitle"), QStringLiteral("精选发现"));
    EXPECT_EQ(textIn(row(screen, 2), "discoveryNote"), QStringLiteral("持续更新"));
    // With entries starting at row 3, row 5 is the third discovered community, which is why
    // tapping it leads to /communities/3.
    QWidget *drawing = row(screen, 5);
    EXPECT_EQ(drawing->findChild<ElidedLabel *>(QStringLiteral("communityName"))->text(),
              QStringLiteral("同人绘画研究所"));
    EXPECT_EQ(textIn(drawing->findChild<QWidget *>(QStringLiteral("membersPill")), "pillText"),
              QStringLiteral("2050 成员"));

    tap(drawing->findChild<QWidget *>(QStringLiteral("discoveryItem")));
    ASSERT_TRUE(waitUntil([&] { return currentRoute() == QLatin1String("/communities/3"); }));
    EXPECT_EQ(RecordingPages::kindOf(navigator.currentPage()), QStringLiteral("communityDetail"));
    navigator.pop();
    // The same screen object has to be current again before one of its cards is tapped.
    ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == screen; }));
    tap(row(screen, 1)->findChildren<QWidget *>(QStringLiteral("myCommunityCard")).at(1));
    ASSERT_TRUE(waitUntil([&] { return currentRoute() == QLatin1String("/communities/2"); }));
}

TEST_F(CommunityListScreenTest, SearchModeChangesTheWordingAndLeavingItReloadsTheFeaturedList)
{
    CommunityListScreen *screen = openSquare();
    screen->searchButton()->click();
    EXPECT_TRUE(screen->searchField()->isVisible());
    EXPECT_EQ(screen->searchButton()->toolTip(), QStringLiteral("关闭搜索"));
    QCoreApplication::processEvents();
    EXPECT_EQ(textIn(row(screen, 2), "discoveryTitle"), QStringLiteral("搜索结果"));
    EXPECT_EQ(textIn(row(screen, 2), "discoveryNote"), QStringLiteral("按相关度排序"));

    // Taken after search mode is on, so the comparison below counts only what the blank search
    // sends.
    const qsizetype asked = backend.requestsTo("GET", "/communities").size();
    search(screen, QStringLiteral("   "));
    EXPECT_EQ(backend.requestsTo("GET", "/communities").size(), asked);

    // The spaces around the word must be gone from the keyword sent, while the user's own two
    // communities stay as they were.
    search(screen, QStringLiteral(" 手办 "));
    ASSERT_TRUE(waitUntil([&] { return container.read(communityListProvider).discovered.size() == 1; }));
    EXPECT_EQ(backend.requestsTo("GET", "/communities").last().queryValue("keyword"), QStringLiteral("手办"));
    EXPECT_EQ(container.read(communityListProvider).my.size(), 2);

    search(screen, QStringLiteral("不存在的兴趣"));
    ASSERT_TRUE(waitUntil([&] { return container.read(communityListProvider).discovered.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(textIn(row(screen, 3), "emptyDiscoveryLine"), QStringLiteral("换个关键词试试，或创建一个新的兴趣据点。"));

    // Closing search empties the field and brings back the six featured entries without another
    // Return key.
    screen->searchButton()->click();
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return container.read(communityListProvider).discovered.size() == 6; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(textIn(row(screen, 2), "discoveryTitle"), QStringLiteral("精选发现"));
}

TEST_F(CommunityListScreenTest, NothingToListShowsTheHintAndTheEmptyCard)
{
    // Both routes are replaced before opening, since the first load uses whatever is routed then.
    // The user's own list is a bare array, while the featured one sits under a "communities" key.
    backend.route("GET", "/communities/my", FakeReply::json(QJsonArray()));
    backend.route("GET", "/communities", FakeReply::json(QJsonObject{{"communities", QJsonArray()}}));
    CommunityListScreen *screen = openSquare();
    EXPECT_NE(row(screen, 1)->findChild<QWidget *>(QStringLiteral("myCommunitiesHint")), nullptr);
    EXPECT_EQ(textIn(row(screen, 3), "emptyDiscoveryLine"), QStringLiteral("成为第一个把好想法聚起来的人。"));
}

TEST_F(CommunityListScreenTest, AFailedFirstLoadShowsOnlyTheErrorViewUntilReloadingSucceeds)
{
    // The reply is well-formed JSON, but its one entry is the number 1 where a community object
    // belongs, so the load fails on content.
    backend.route("GET", "/communities", FakeReply::json(QJsonObject{{"communities", QJsonArray{1}}}));
    auto *screen = open(new CommunityListScreen, QStringLiteral("/communities"));
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("error"); }));
    EXPECT_EQ(container.read(communityListProvider).error, QStringLiteral("社群加载失败，请重试"));

    // The working routes must be back before the click, or the reload would meet the same bad
    // reply.
    installDemoCommunities(backend, 1, [](qint64 id) { return FakeRecords::user(id); });
    screen->body()->current()->findChild<QAbstractButton *>(QStringLiteral("reloadButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return container.read(communityListProvider).discovered.size() == 6; }));
    EXPECT_EQ(screen->bodyKind(), QStringLiteral("list"));
}

TEST_F(CommunityListScreenTest, TheCreateButtonOpensTheCreationPage)
{
    CommunityListScreen *screen = openSquare();
    EXPECT_EQ(screen->createButton()->toolTip(), QStringLiteral("创建社群"));
    screen->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return currentRoute() == QLatin1String("/communities/create"); }));
    EXPECT_EQ(RecordingPages::kindOf(navigator.currentPage()), QStringLiteral("communityCreate"));
}

} // namespace
