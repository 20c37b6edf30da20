/*
 * Exercises the comic event card from its data to its clicks. A card is built from an event and a
 * set of options, then given new ones through bind, and the tests read the result from its child
 * widgets. Following changes the button and the count at once, then the server's answer confirms,
 * corrects or undoes this; an owner's action takes the place of the request. The follow tests run
 * against a fake backend, whose held replies let them look at the card while a request is still
 * open.
 */
#include "widgets/comic/comic_event_card.h"

#include "platform/ui/images/avatar_view.h"
#include "platform/ui/text/elided_label.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/scoped_env.h"
#include "support/test_image_cache.h"
#include "support/window_input.h"
#include "widgets/comic/comic_event_look.h"
#include "widgets/comic/comic_follow_pill.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::start;
using testing_support::waitDone;
using testing_support::waitUntil;

// Follows or unfollows as the card's button does.
class ComicEventCardTestAccess {
public:
    // Hands out the private handler's task, so a test can leave it running or await its end, which
    // a click on the button does not offer.
    static QCoro::Task<> handleToggleFollow(ComicEventCard &card) { return card._handleToggleFollow(); }
};

namespace {

// Dates count from today, so the badge tests do not depend on the day they run.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate);
}

// The follow tests build on the id 7 and the 12 followers: their route names event 7, and one
// follow makes 13.
ComicEvent event(qint64 id = 7)
{
    ComicEvent e;
    e.id = id;
    e.name = QStringLiteral("南宁动漫节");
    e.followCount = 12;
    return e;
}

TEST(ComicEventLook, CountsRoundToATenthAndPicturesLoadFromTheServersOrigin)
{
    // The suffix is chosen by the raw count and the rounding comes after: 9999 is below 10000, so
    // it stays in K and rounds to 10.0K, while 12345 / 10000 = 1.2345 gives 1.2万.
    const struct {
        qint64 count;
        const char *text;
    } counts[] = {{0, "0"},        {999, "999"},     {1000, "1.0K"},  {1500, "1.5K"},
                  {9999, "10.0K"}, {10000, "1.0万"}, {12345, "1.2万"}};
    for (const auto &c : counts)
        EXPECT_EQ(ComicEventLook::formatCount(c.count), QString::fromUtf8(c.text)) << c.count;

    // A path from the server replaces the whole path of the base, so /api is dropped with or
    // without its trailing slash. A full address passes unchanged, and an empty one stays empty
    // instead of becoming the bare origin.
    const struct {
        const char *base;
        const char *reference;
        const char *url;
    } urls[] = {{"https://api.karvo.app/api", "/storage/comic/1.jpg", "https://api.karvo.app/storage/comic/1.jpg"},
                {"http://127.0.0.1:8787/api/", "/storage/a.jpg", "http://127.0.0.1:8787/storage/a.jpg"},
                {"https://api.karvo.app/api", "https://cdn.test/a.jpg", "https://cdn.test/a.jpg"},
                {"https://api.karvo.app/api", "", ""}};
    for (const auto &u : urls) {
        const testing_support::ScopedEnv base("KARVO_API_BASE_URL", u.base);
        EXPECT_EQ(ComicEventLook::mediaUrl(QString::fromUtf8(u.reference)), QString::fromUtf8(u.url)) << u.base;
    }
}

TEST(ComicEventCardView, ShowsWhatTheEventHolds)
{
    testing_support::TestImageCache images;
    ComicEvent plain = event();
    plain.name.clear();
    plain.followCount = 10000;
    ComicEventCard card(plain, {});
    EXPECT_EQ(card.gallery(), nullptr) << "no pictures and no cover";
    EXPECT_EQ(card.avatar()->shownInitials(), "?");
    EXPECT_EQ(card.followers()->text(), "1.0万人关注");
    // The card is never shown in this test, so visibility is asked relative to the card; isVisible
    // would be false for its children in any case.
    EXPECT_FALSE(card.dateText()->parentWidget()->isVisibleTo(&card));

    ComicEvent covered = event();
    covered.coverImage = QStringLiteral("https://cdn.test/cover.jpg");
    covered.cityName = QStringLiteral("南宁");
    covered.venue = QStringLiteral("会展中心");
    covered.startDate = day(0);
    covered.endDate = day(0);
    covered.tags = {QStringLiteral("同人")};
    card.bind(covered, {});
    EXPECT_EQ(card.pictureUrls(), QStringList({"https://cdn.test/cover.jpg"}));
    EXPECT_NE(card.gallery(), nullptr);
    EXPECT_EQ(card.placeText()->text(), "南宁 · 会展中心");
    EXPECT_EQ(card.badge()->text(), "进行中") << "from the dates, whatever the stored status";
    ASSERT_NE(card.tagsView(), nullptr);

    // An end date of yesterday means ended even with a stored status of 0. With no end date, a
    // stored 2 gives the same badge. A card marked as mine shows that label although the event is
    // over.
    const struct {
        std::optional<QString> end;
        qint64 stored;
        bool mine;
        const char *badge;
    } badges[] = {{day(-1), 0, false, "已结束"}, {std::nullopt, 2, false, "已结束"}, {day(-1), 0, true, "我发布的"}};
    for (const auto &b : badges) {
        ComicEvent e = covered;
        e.startDate = day(-3);
        e.endDate = b.end;
        e.status = b.stored;
        e.statusText = QStringLiteral("stored text is never shown");
        ComicEventCard::Options options;
        options.isMine = b.mine;
        card.bind(e, options);
        EXPECT_EQ(card.badge()->text(), QString::fromUtf8(b.badge));
    }

    ComicEvent own = covered;
    own.isOwner = true;
    card.bind(own, {});
    EXPECT_FALSE(card.followButton()->isVisibleTo(&card));
}

TEST(ComicEventCardView, ABindingForAFollowKeepsThePicturesAndAReplacedGalleryLeavesAtOnce)
{
    testing_support::TestImageCache images;
    ComicEvent pictured = event();
    pictured.coverImage = QStringLiteral("https://cdn.test/cover.jpg");
    pictured.tags = {QStringLiteral("同人")};
    QWidget host;
    auto *card = new ComicEventCard(pictured, {}, &host);
    host.show();
    // QPointer turns null when its widget is deleted, so the checks below can tell the same view
    // from a rebuilt one and accept either a deleted or a hidden old view.
    const QPointer<QWidget> gallery = card->gallery();
    const QPointer<QWidget> tags = card->tagsView();
    ASSERT_TRUE(gallery && tags);

    // What the followed list does on a tap: the same event again, followed.
    card->bind(pictured.copyWith(pictured.followCount + 1, true), {});
    EXPECT_EQ(card->gallery(), gallery.data());
    EXPECT_EQ(card->tagsView(), tags.data());
    EXPECT_EQ(card->followButton()->text(), "正在关注");

    // A recycled row showing an event without pictures or tags: the old views
    // are out of sight before they are deleted, never left over the new content.
    card->bind(event(8), {});
    EXPECT_EQ(card->gallery(), nullptr);
    EXPECT_TRUE(!gallery || !gallery->isVisible());
    EXPECT_TRUE(!tags || !tags->isVisible());
}

// The card opens nothing itself: a tap on it and a tap on a picture go to the owner's actions.
TEST(ComicEventCardView, TapsOnTheCardAndItsPicturesGoToTheOwner)
{
    testing_support::TestImageCache images;
    ComicEvent pictured = event();
    pictured.coverImage = QStringLiteral("https://cdn.test/cover.jpg");
    QWidget host;
    host.resize(400, 800);
    int taps = 0;
    QList<std::pair<QStringList, int>> pictures;
    ComicEventCard::Options options;
    options.onTap = [&taps] { ++taps; };
    options.onOpenPicture = [&pictures](const QStringList &urls, int index) { pictures.append({urls, index}); };
    auto *card = new ComicEventCard(pictured, options, &host);
    card->resize(400, card->sizeHint().height());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(card->gallery());

    testing_support::clickThroughWindow(card->gallery());
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures.first().first, card->pictureUrls());
    EXPECT_EQ(pictures.first().second, 0);
    // One tap in total shows that the click on the picture did not count as a tap on the card as
    // well.
    testing_support::clickThroughWindow(card->avatar());
    EXPECT_EQ(taps, 1);
}

class ComicEventCardFollowTest : public testing_support::ApiBackendFixture {};

TEST_F(ComicEventCardFollowTest, AnOwnFollowShowsAtOnceIgnoresRepeatsAndRollsBackWhenRefused)
{
    ComicEventCard card(event(), {});
    backend.route("POST", "/comic/events/7/follow", FakeReply::json(QJsonObject{{"followCount", 40}}).held());
    // The held reply keeps the request open, so 12 + 1 = 13 can only be the card's own guess.
    auto first = start(ComicEventCardTestAccess::handleToggleFollow(card));
    EXPECT_EQ(card.followButton()->text(), "正在关注");
    EXPECT_EQ(card.followers()->text(), "13人关注");
    await(ComicEventCardTestAccess::handleToggleFollow(card)); // ignored while the first runs
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitDone(first));
    EXPECT_EQ(card.followers()->text(), "40人关注") << "the server's count";
    EXPECT_TRUE(card.isFollowed());
    EXPECT_EQ(backend.requestsTo("POST", "/comic/events/7/follow").size(), 1);

    // The owner rebuilds with the event it still holds: the card keeps its own values.
    card.bind(event(), {});
    // The bound event still says 12 and not followed; taking it over would undo the follow that
    // the server just confirmed.
    EXPECT_TRUE(card.isFollowed());
    EXPECT_EQ(card.followCount(), 40);

    backend.route("POST", "/comic/events/7/follow", FakeReply::json(QJsonObject{{"followCount", "many"}}));
    await(ComicEventCardTestAccess::handleToggleFollow(card));
    // The card was followed with 40, so this toggle unfollows, and 40 - 1 = 39 stays.
    EXPECT_EQ(card.followCount(), 39) << "a count that is not an integer keeps the optimistic one";

    backend.route("POST", "/comic/events/7/follow", FakeReply::json(FakeRecords::errorBody("E", "不行"), 500));
    await(ComicEventCardTestAccess::handleToggleFollow(card));
    // The refused follow had raised the count to 40; both the label and the count go back to the
    // state before it.
    EXPECT_EQ(card.followButton()->text(), "关注");
    EXPECT_EQ(card.followCount(), 39);
}

TEST_F(ComicEventCardFollowTest, AnOwnersFollowActionIsCalledInsteadOfTheServer)
{
    int calls = 0;
    ComicEventCard::Options options;
    options.onToggleFollow = [&calls] { ++calls; };
    ComicEventCard card(event(), options);
    card.followButton()->click();
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    // The card leaves its own state alone here, unlike in the test above, where it flips before an
    // answer arrives.
    EXPECT_FALSE(card.isFollowed());
    EXPECT_TRUE(backend.requestsTo("POST", "/comic/events/7/follow").isEmpty());
}

} // namespace
