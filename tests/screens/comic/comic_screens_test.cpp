/*
 * Drives the comic pages (timeline, event detail, upload form and my events) in a real window
 * against a fake backend. A test sets routes, puts a page in the fixture's window with show(),
 * clicks or calls the page through an access class, and then compares the widgets with the
 * requests the backend recorded. Replies marked held() stay open until releaseHeld(), which lets a
 * test look at a page between its request and the answer. Pages of one test share the fixture's
 * cache, session and clock, so a change made on one can be looked for on another. Routes must be
 * in place before the page or click that asks for them.
 */
#include "platform/ui/images/svg_icon_view.h"
#include "screens/comic/comic_detail_page.h"
#include "screens/comic/comic_event_list_body.h"
#include "screens/comic/comic_my_events_page.h"
#include "screens/comic/comic_timeline_page.h"
#include "screens/comic/comic_upload_page.h"

#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/elided_label.h"
#include "providers/comic/comic_detail_notifier.h"
#include "providers/comic/comic_my_events_notifier.h"
#include "providers/comic/comic_timeline_notifier.h"
#include "services/api/request_manager.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/encoded_image.h"
#include "support/fake_backend/comic_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/upload_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/session_container.h"
#include "support/test_image_cache.h"
#include "support/window_input.h"
#include "widgets/comic/comic_event_card.h"
#include "widgets/comic/comic_follow_pill.h"
#include "widgets/comments/comment_section.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/list_page_body.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

// Sets the city and start date as their pickers do.
class ComicUploadPageTestAccess {
public:
    // Returns the page's own coroutine, so a test can await the submit to its end and then look at
    // the errors and requests without polling.
    static QCoro::Task<> submit(ComicUploadPage &page) { return page._submit(); }
    static QCoro::Task<> pickImages(ComicUploadPage &page) { return page._pickImages(); }
    static void setCity(ComicUploadPage &page, const ComicCity &city) { page._setCity(city); }
    static void setStartDate(ComicUploadPage &page, const QDate &date) { page._setStartDate(date); }
};

// Refreshes the timeline as pulling it down does.
class ComicTimelinePageTestAccess {
public:
    static QCoro::Task<> onRefresh(ComicTimelinePage &page) { return page._onRefresh(); }
};

namespace {

constexpr qint64 comicMe = 1;

// The follow count is fixed at 3 whatever the followed flag says, so a count that moves to 2 or 40
// in a test must come from the page or from another reply.
QJsonObject eventJson(qint64 id, bool followed = false)
{
    return QJsonObject{
        {"id", id}, {"name", QStringLiteral("漫展%1").arg(id)}, {"followCount", 3}, {"isFollowed", followed}};
}

// By default this is page 1 of 1, which leaves a list nothing further to load.
QJsonObject pageJson(const QJsonArray &records, int page = 1, int pages = 1)
{
    return QJsonObject{{"records", records}, {"page", page}, {"pages", pages}};
}

// Hands out the batches it was given, one per pick.
class ScriptedPicker : public ImagePicker {
public:
    // Ignores the limit it is passed, so a batch may hold more files than the page has room for
    // and the page has to cut it itself. Once the batches run out it returns no files.
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int) override
    {
        co_return batches.isEmpty() ? QList<PickedFile>() : batches.takeFirst();
    }
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *, std::optional<int>) override { co_return std::nullopt; }

    QList<QList<PickedFile>> batches;
};

QList<PickedFile> pictures(int count)
{
    QList<PickedFile> files;
    for (int i = 0; i < count; ++i)
        files << PickedFile::fromBytes(testing_support::encodedImage({8, 8}, "jpg", Qt::green),
                                       QStringLiteral("image/jpeg"), QStringLiteral("%1.jpg").arg(i));
    return files;
}

// The members depend on their order. The session and the cache are built from the base fixture's
// token and clock, and the window comes last so that it is destroyed first, taking its pages down
// while the cache and the session they use still exist.
class ComicScreensTest : public testing_support::ApiBackendFixture {
protected:
    testing_support::TestImageCache images;
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installComicRoutes(backend);
        installUploadRoutes(backend);
        window.resize(400, 800);
        (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
        session.container->attachTo(&window);
    }

    // The request manager is reached through a static call and outlives the test. Held replies are
    // released first, since a request still waiting for one would keep the manager from going
    // idle, and then running and queued requests must both reach zero before the base fixture is
    // torn down.
    void TearDown() override
    {
        backend.releaseHeld();
        EXPECT_TRUE(waitUntil(
            [] { return ApiClient::requestManager().running() == 0 && ApiClient::requestManager().queued() == 0; }));
        ApiBackendFixture::TearDown();
    }

    // Adding the page to the layout makes it a child of the window, which then owns it; that is
    // why tests create pages with new and no parent. A second call adds a further page below the
    // first one instead of replacing it.
    template<typename Page>
    Page *show(Page *page)
    {
        window.layout()->addWidget(page);
        window.show();
        return page;
    }

    // An empty string means that no snack bar is up, so tests can compare with "" to show that a
    // page stayed silent.
    QString snack()
    {
        SnackBar *bar = SnackBarHost::of(&window).current();
        return bar ? bar->text() : QString();
    }

    testing_support::SessionContainer session{FakeRecords::user(comicMe), token};
    DataLayer cache{clock};
    QWidget window;
};

// The first load uses the fixture's standard comic routes; the events route is replaced by an
// empty page only after that list has been shown.
TEST_F(ComicScreensTest, TimelineEndsWithTheMarkerAndNamesAnEmptyCity)
{
    auto *page = show(new ComicTimelinePage(cache, nullptr));
    ComicEventListBody *list = page->listBody();
    ASSERT_TRUE(waitUntil([&] { return list->bodyKind() == QLatin1String("list"); }));
    EXPECT_EQ(list->footerText(), "— 已经到底了 —");
    ASSERT_NE(list->cardAt(0), nullptr);
    EXPECT_EQ(list->cardAt(0)->event().name, "南宁动漫节");

    page->cityChips().at(0)->click(); // "全部" is already selected
    backend.route("GET", "/comic/events", FakeReply::json(pageJson({})));
    page->cityChips().at(3)->click(); // "柳州"
    ASSERT_TRUE(waitUntil([&] { return list->bodyKind() == QLatin1String("empty"); }));
    auto *empty = qobject_cast<EmptyStateWidget *>(list->body()->current());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title()->text(), "该城市暂无漫展");
    ASSERT_NE(empty->subtitle(), nullptr);
    EXPECT_EQ(empty->subtitle()->text(), "试试查看其他城市");
    // Two requests for three steps: the first load and the change to the third city. The click on
    // the chip that was already selected must not ask again.
    const auto asked = backend.requestsTo("GET", "/comic/events");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.last().queryValue("city"), "柳州");
}

// Clicks through the window on a card's pictures, a reload that builds the
// cards anew and a city chip, in turn, in a window too narrow for all chips:
// each chip picks its city and the next picture click finds the window alive.
TEST_F(ComicScreensTest, ChipsAndPicturesTakeClicksAcrossReloadsOfTheCards)
{
    QJsonArray events;
    for (int id = 1; id <= 3; ++id) {
        QJsonObject event = eventJson(id);
        event.insert("images", QJsonArray{QJsonObject{{"imageUrl", "/a.jpg"}}, QJsonObject{{"imageUrl", "/b.jpg"}},
                                          QJsonObject{{"imageUrl", "/c.jpg"}}});
        events.append(event);
    }
    backend.route("GET", "/comic/events", FakeReply::json(pageJson(events)));
    window.resize(520, 888);
    auto *page = show(new ComicTimelinePage(cache, nullptr));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ComicEventListBody *list = page->listBody();

    // Starts from chip 0, so 1, 2, 0 makes every click a real change and ends where the page
    // began.
    for (const int chip : {1, 2, 0}) {
        SCOPED_TRACE(page->cityChips().at(chip)->text().toStdString());
        // The chip click of the previous round loads the list again, so the card and its gallery
        // have to be waited for before they can be clicked.
        ASSERT_TRUE(waitUntil([&] { return list->cardAt(0) && list->cardAt(0)->gallery(); }));
        testing_support::clickThroughWindow(list->cardAt(0)->gallery());
        // The refresh sits between the picture click and the chip click on purpose: the card that
        // took the last click is replaced before the next click goes through the window.
        await(ComicTimelinePageTestAccess::onRefresh(*page));
        testing_support::clickThroughWindow(page->cityChips().at(chip));
        // The chosen chip alone is filled with the accent (white text).
        for (int other = 0; other < page->cityChips().size(); ++other)
            EXPECT_EQ(page->cityChips().at(other)->styleSheet().contains("color: white"), other == chip) << other;
    }
}

// Scrolls the list to set offsets to find where the button appears, then steps the glide's
// animation by hand so that the result does not hang on real time.
TEST_F(ComicScreensTest, TheTimelinesBackToTopButtonShowsBeyond800PixelsAndGlidesToTheTop)
{
    QJsonArray events;
    for (qint64 id = 1; id <= 30; ++id)
        events.append(eventJson(id));
    backend.route("GET", "/comic/events", FakeReply::json(pageJson(events)));
    auto *page = show(new ComicTimelinePage(cache, nullptr));
    ComicEventListBody *body = page->listBody();
    ASSERT_TRUE(waitUntil([&] { return body->bodyKind() == QLatin1String("list"); }));
    LazyListView *list = body->body()->list();
    QAbstractButton *top = body->backToTopButton();
    // The steps below scroll as far as 1200; a shorter list could not reach that offset and the
    // glide would start from somewhere else.
    ASSERT_GT(list->maxScrollOffset(), 1200);
    EXPECT_FALSE(top->isVisible());

    // 800 and 801 pin the limit as strictly more than 800. 500 shows that the button hides again
    // on the way up, and 1200 leaves the list where the glide is to start.
    const struct {
        qint64 offset;
        bool shown;
    } steps[] = {{800, false}, {801, true}, {500, false}, {1200, true}};
    for (const auto &step : steps) {
        list->setScrollOffset(step.offset);
        EXPECT_EQ(top->isVisible(), step.shown) << step.offset;
    }
    EXPECT_TRUE(body->rect().contains(top->geometry())) << "over the list, not outside the page";

    QTest::mouseClick(top, Qt::LeftButton);
    auto *glide = body->findChild<QVariantAnimation *>();
    ASSERT_NE(glide, nullptr);
    ASSERT_EQ(glide->state(), QAbstractAnimation::Running);
    EXPECT_EQ(glide->duration(), 400);
    // Half of the 400 ms. An even glide from 1200 would stand at exactly 600 here, so anything
    // below that shows that the first half covers more ground than the second.
    glide->setCurrentTime(200);
    EXPECT_GT(list->scrollOffset(), 0) << "on its way, not jumped";
    EXPECT_LT(list->scrollOffset(), 600) << "eases out: most of the way in the first half";
    glide->setCurrentTime(400);
    EXPECT_EQ(list->scrollOffset(), 0);
    EXPECT_FALSE(top->isVisible());
}

// Lays out one card with a long place, two dates and a ticket text at several widths, and checks
// by geometry that the pieces wrap, stay whole and do not overlap.
TEST_F(ComicScreensTest, PlaceDatesAndTicketsGoOnToAFurtherLineInANarrowWindowInsteadOfBeingCut)
{
    QJsonObject event = eventJson(7);
    event.insert("cityName", QStringLiteral("南宁"));
    event.insert("venue", QStringLiteral("南宁国际会展中心"));
    event.insert("startDate", QStringLiteral("2026-12-12"));
    event.insert("endDate", QStringLiteral("2026-12-20"));
    event.insert("ticketInfo", QStringLiteral("预售 68元，现场 88元"));
    event.insert("tags", QJsonArray{QStringLiteral("大型展"), QStringLiteral("动漫"), QStringLiteral("周边")});
    backend.route("GET", "/comic/events", FakeReply::json(pageJson({event})));
    auto *page = show(new ComicTimelinePage(cache, nullptr));
    ComicEventListBody *body = page->listBody();
    ASSERT_TRUE(waitUntil([&] { return body->bodyKind() == QLatin1String("list"); }));

    // Going back to 400 after 1200 checks that the pieces wrap again, so a layout that can only
    // grow would fail.
    const struct {
        int width;
        bool oneLine;
    } widths[] = {{400, false}, {1200, true}, {400, false}};
    for (const auto &w : widths) {
        window.resize(w.width, 800);
        LazyListView *list = body->body()->list();
        // The card is asked for anew on each try instead of being kept from before the resize, and
        // it counts as ready once it is as wide as the viewport.
        ASSERT_TRUE(waitUntil([&] {
            ComicEventCard *card = body->cardAt(0);
            return card && card->isVisible() && card->width() == list->viewport()->width();
        })) << w.width;
        // Lets layout events that are still pending run before positions are measured.
        QCoreApplication::processEvents();
        ComicEventCard *card = body->cardAt(0);
        QList<QRect> pieces;
        for (ElidedLabel *text : {card->placeText(), card->dateText(), card->ticketText()}) {
            EXPECT_EQ(text->displayedText(), text->text()) << w.width << " cut short";
            // Takes the rectangle of the text's parent widget, mapped into the card, so that all
            // three pieces are compared in the same coordinates.
            pieces << QRect(text->parentWidget()->mapTo(card, QPoint()), text->parentWidget()->size());
        }
        for (int i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(card->rect().contains(pieces[i])) << w.width << " piece " << i;
            for (int j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE(pieces[i].intersects(pieces[j])) << w.width << " pieces " << i << " and " << j;
        }
        // Place and ticket are the first and last piece, so sharing a top edge means that
        // everything fits on one line.
        EXPECT_EQ(pieces[0].top() == pieces[2].top(), w.oneLine) << w.width;
        const QRect tags(card->tagsView()->mapTo(card, QPoint()), card->tagsView()->size());
        EXPECT_GT(tags.top(), pieces[2].bottom()) << w.width << " the tags stand below the last line";
        EXPECT_TRUE(card->rect().contains(tags)) << w.width << " the row holds all its lines";
    }
}

TEST_F(ComicScreensTest, DetailShowsOwnerAndVisitorTheirActionsAndTheEventsComments)
{
    // Leaves out the owner flag, organiser, city, venue and start date, so one reply covers both
    // the visitor's view and the page's fallbacks for missing fields.
    QJsonObject visitorView{{"id", 7}, {"name", "南宁动漫节"}, {"status", 5}, {"statusText", "即将开始"}};
    backend.route("GET", "/comic/events/7", FakeReply::json(visitorView));
    backend.route(
        "GET", "/comic/events/7/comments",
        FakeReply::json(QJsonObject{{"comments", QJsonArray{FakeRecords::comment(501, 7, 3)}}, {"total", 1}}));
    auto *page = show(new ComicDetailPage(7, cache, nullptr));
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == QLatin1String("event"); }));
    EXPECT_FALSE(page->editButton()->isVisible());
    ASSERT_NE(page->followButton(), nullptr);
    EXPECT_EQ(page->content()->findChild<QLabel *>("comicOrganiser")->text(), "匿名用户");
    EXPECT_EQ(page->content()->findChild<QWidget *>("comicDates"), nullptr) << "no start date, no date row";
    EXPECT_EQ(page->content()->findChild<QWidget *>("comicVenue"), nullptr);
    QStringList texts;
    for (QLabel *label : page->content()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("未知城市"))) << texts.join('|').toStdString();
    EXPECT_EQ(page->comments()->sectionKey().targetType, "comic");
    ASSERT_TRUE(waitUntil([&] { return page->comments()->shownState().comments.size() == 1; }));

    // A copy of the visitor's event under its own id, so that it has its own route and the first
    // page's data cannot stand in for it.
    QJsonObject ownerView = visitorView;
    ownerView.insert("id", 8);
    ownerView.insert("isOwner", true);
    ownerView.insert("venue", QStringLiteral("国际会展中心"));
    backend.route("GET", "/comic/events/8", FakeReply::json(ownerView));
    auto *own = show(new ComicDetailPage(8, cache, nullptr));
    ASSERT_TRUE(waitUntil([&] { return own->bodyKind() == QLatin1String("event"); }));
    // isVisibleTo() asks whether the button is hidden within its own page, whatever the state of
    // the window that now holds two pages.
    EXPECT_TRUE(own->editButton()->isVisibleTo(own));
    EXPECT_EQ(own->followButton(), nullptr);
    QWidget *venue = own->content()->findChild<QWidget *>("comicVenue");
    ASSERT_NE(venue, nullptr);
    ASSERT_NE(venue->findChild<SvgIconView *>(), nullptr);
    EXPECT_EQ(venue->findChild<SvgIconView *>()->asset(), "assets/icons/place.svg") << "a place follows a pin";
}

// The refusal is held back, so the test sees the button turn at once and then, after the release,
// turn back with the count it had before.
TEST_F(ComicScreensTest, AFollowRefusedOnTheEventPageTurnsTheButtonBackSilently)
{
    backend.route("GET", "/comic/events/7",
                  FakeReply::json(QJsonObject{{"id", 7}, {"name", "南宁动漫节"}, {"followCount", 12}}));
    backend.route("POST", "/comic/events/7/follow", FakeReply::json(FakeRecords::errorBody("E", "不行"), 500).held());
    auto *page = show(new ComicDetailPage(7, cache, nullptr));
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == QLatin1String("event"); }));
    ASSERT_NE(page->followButton(), nullptr);

    QTest::mouseClick(page->followButton(), Qt::LeftButton);
    EXPECT_EQ(page->followButton()->text(), "正在关注");
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    // The toggle flag is the sign that the answer has been handled; looking at the button sooner
    // would still show the optimistic state.
    ASSERT_TRUE(waitUntil([&] { return !page->notifier().isTogglingFollow(); }));
    EXPECT_EQ(page->followButton()->text(), "关注");
    EXPECT_FALSE(page->followButton()->isFollowed());
    EXPECT_EQ(page->notifier().state().event->followCount, 12);
    EXPECT_EQ(snack(), "") << "no message";
    EXPECT_EQ(backend.requestsTo("POST", "/comic/events/7/follow").size(), 1);
}

// The timeline and the event's page show one follow state: a follow on the
// page reaches the timeline's card with the server's count, and neither a
// refresh nor a second click brings back the state from before it.
TEST_F(ComicScreensTest, AFollowOnTheEventsPageIsTheTimelinesAndSurvivesARefresh)
{
    // This flag is the server's follow state, shared by the three routes below. Each handler holds
    // the shared pointer by value, because the routes belong to the fixture's backend and can
    // outlive this function's locals.
    auto follower = std::make_shared<bool>(false);
    backend.route("GET", "/comic/events",
                  [follower](const RecordedRequest &) { return FakeReply::json(pageJson({eventJson(7, *follower)})); });
    backend.route("GET", "/comic/events/7",
                  [follower](const RecordedRequest &) { return FakeReply::json(eventJson(7, *follower)); });
    backend.route("POST", "/comic/events/7/follow", [follower](const RecordedRequest &) {
        *follower = !*follower;
        // 40 and 39 are far from the 3 that eventJson() gives, so a 40 on the card can only have
        // come from this reply and not from counting up locally.
        return FakeReply::json(QJsonObject{{"isFollowed", *follower}, {"followCount", *follower ? 40 : 39}});
    });
    auto *timeline = show(new ComicTimelinePage(cache, nullptr));
    ComicEventListBody *list = timeline->listBody();
    ASSERT_TRUE(waitUntil([&] { return list->cardAt(0) != nullptr; }));
    auto *page = show(new ComicDetailPage(7, cache, nullptr));
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == QLatin1String("event"); }));

    QTest::mouseClick(page->followButton(), Qt::LeftButton);
    EXPECT_TRUE(list->cardAt(0)->isFollowed()) << "at once, before the server answered";
    ASSERT_TRUE(waitUntil([&] { return !page->notifier().isTogglingFollow(); }));
    EXPECT_EQ(list->cardAt(0)->followCount(), 40) << "the server's count";
    EXPECT_EQ(page->notifier().state().event->followCount, 40);

    // Counted before the refresh, so the check asks for exactly one more read however many the
    // steps before it caused.
    const auto timelineReads = backend.requestsTo("GET", "/comic/events").size();
    await(ComicTimelinePageTestAccess::onRefresh(*timeline));
    EXPECT_EQ(backend.requestsTo("GET", "/comic/events").size(), timelineReads + 1) << "a refresh asks the server";
    ASSERT_TRUE(waitUntil([&] { return list->cardAt(0) != nullptr; }));
    EXPECT_TRUE(list->cardAt(0)->isFollowed());

    // The click is on the timeline's card this time, which tests the other direction: the open
    // event page has to follow.
    QTest::mouseClick(list->cardAt(0)->followButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("POST", "/comic/events/7/follow").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !page->notifier().isTogglingFollow(); }));
    EXPECT_FALSE(*follower) << "the second click unfollows, as its button said";
    EXPECT_FALSE(page->notifier().state().event->isFollowed);
    EXPECT_FALSE(list->cardAt(0)->isFollowed());

    // A new page on the same cache; it would show the event as followed if an entry from before
    // the second click were still in use.
    auto *again = show(new ComicDetailPage(7, cache, nullptr));
    ASSERT_TRUE(waitUntil([&] { return again->bodyKind() == QLatin1String("event"); }));
    EXPECT_FALSE(again->notifier().state().event->isFollowed) << "no cached copy from before the change";
}

// Submits repeatedly and fills in one missing field at a time, so each message shows which check
// comes next: name, then city, then start date.
TEST_F(ComicScreensTest, PublishingChecksTheFormInOrderAndSendsNothingUntilItPasses)
{
    auto picker = std::make_shared<ScriptedPicker>();
    auto *page = show(new ComicUploadPage(std::nullopt, picker, nullptr));
    EXPECT_EQ(page->title(), "发布漫展");
    EXPECT_EQ(page->publishButton()->text(), "发布");

    // Three spaces must count as an empty name.
    page->nameField()->setText(QStringLiteral("   "));
    await(ComicUploadPageTestAccess::submit(*page));
    EXPECT_EQ(page->nameField()->errorText().value_or(QString()), "请输入漫展名称");
    page->nameField()->setText(QStringLiteral("南宁动漫节"));
    await(ComicUploadPageTestAccess::submit(*page));
    EXPECT_EQ(snack(), "请选择城市");
    ComicUploadPageTestAccess::setCity(*page, ComicCity{1, QStringLiteral("南宁")});
    await(ComicUploadPageTestAccess::submit(*page));
    EXPECT_EQ(snack(), "请选择开始日期");
    EXPECT_TRUE(backend.requestsTo("POST", "/comic/events").isEmpty());

    // 7 + 5 makes 12, but a draft holds nine, so two of the second batch are taken. The tile for
    // adding pictures hides while the draft is full and comes back once a removal leaves eight.
    picker->batches = {pictures(7), pictures(5)};
    await(ComicUploadPageTestAccess::pickImages(*page));
    await(ComicUploadPageTestAccess::pickImages(*page));
    EXPECT_EQ(page->draft().pictures.size(), 9) << "the first two of the second batch";
    EXPECT_FALSE(page->addPictureTile()->isVisibleTo(page));
    page->removePictureButtons().first()->click();
    EXPECT_EQ(page->draft().pictures.size(), 8);
    EXPECT_TRUE(page->addPictureTile()->isVisibleTo(page));

    // The end date is left unset on purpose, so that the request below shows how a missing one is
    // sent.
    ComicUploadPageTestAccess::setStartDate(*page, QDate(2025, 3, 7));
    page->tagChips().at(6)->click(); // "游戏"
    await(ComicUploadPageTestAccess::submit(*page));
    ASSERT_EQ(backend.requestsTo("POST", "/comic/events").size(), 1);
    const QJsonObject sent = backend.requestsTo("POST", "/comic/events").first().json();
    EXPECT_EQ(sent.value("start_date"), "2025-03-07");
    // isNull() is false for a key that is absent, so this asks for end_date to be sent with an
    // explicit null.
    EXPECT_TRUE(sent.value("end_date").isNull());
    EXPECT_EQ(sent.value("tags").toArray(), QJsonArray({"游戏"}));
    EXPECT_EQ(sent.value("images").toArray().size(), 8);
}

// Picks a broken file and a large photo in one batch, then follows the photo through to the bytes
// that are uploaded for it.
TEST_F(ComicScreensTest, PickedPicturesAreReadAndReducedBeforeTheyAreTakenAndOneThatIsNoPictureIsRefusedByName)
{
    auto picker = std::make_shared<ScriptedPicker>();
    auto *page = show(new ComicUploadPage(std::nullopt, picker, nullptr));
    // A click through the window needs the tile laid out and not covered at its centre, so that is
    // awaited first.
    ASSERT_TRUE(waitUntil([&] { return testing_support::reachableAtCentre(page->addPictureTile()); }));
    // The broken file comes first, which shows that a refusal does not stop the files after it.
    // Neither file is given a media type.
    picker->batches = {{PickedFile::fromBytes(QByteArray(4096, 'z'), std::nullopt, QStringLiteral("broken.png")),
                        PickedFile::fromBytes(testing_support::cameraJpeg({8000, 6000}, 6), std::nullopt,
                                              QStringLiteral("camera.jpg"))}};
    testing_support::clickThroughWindow(page->addPictureTile());
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("无法读取该图片：broken.png"));
    ASSERT_EQ(page->draft().pictures.size(), 1) << "the camera's photo alone";

    page->nameField()->setText(QStringLiteral("南宁动漫节"));
    ComicUploadPageTestAccess::setCity(*page, ComicCity{1, QStringLiteral("南宁")});
    ComicUploadPageTestAccess::setStartDate(*page, QDate(2025, 3, 7));
    // Limits the recorded requests to what the submit sends.
    backend.clearRequests();
    await(ComicUploadPageTestAccess::submit(*page));
    ASSERT_EQ(backend.requestsTo("POST", "/comic/events").size(), 1);
    QList<QByteArray> stored;
    for (const RecordedRequest &request : backend.requests())
        if (request.method == "PUT" && request.path.startsWith(QLatin1String("/storage/")))
            stored << request.body;
    ASSERT_EQ(stored.size(), 1);
    const QImage sent = QImage::fromData(stored.constFirst());
    // Turned upright, 8000x6000 becomes 6000x8000. Bringing the long side to 1200 is a factor of
    // 0.15, which makes the width 900.
    EXPECT_EQ(sent.size(), QSize(900, 1200)) << "within 1200 px and upright";
    EXPECT_TRUE(testing_support::reddish(sent.pixelColor(450, 100))) << "the left half, turned to the top";
}

// Files dragged from a file manager onto the page join its pictures as picked ones do, and leave no
// address behind as text in the field they were dropped on.
TEST_F(ComicScreensTest, FilesDroppedOnThePageJoinItsPicturesAndNeverGoInAsText)
{
    // Lives until the end of the test, so the dropped files are still on disk when the page, and
    // later readAsBytes(), read them.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto [photo, broken] = testing_support::droppedPictureFiles(folder);
    ASSERT_FALSE(photo.isEmpty());
    auto *page = show(new ComicUploadPage(std::nullopt, std::make_shared<ScriptedPicker>(), nullptr));
    // The drop goes to the line edit inside the name field, the place where dropped addresses
    // would otherwise land as text.
    QWidget *name = page->nameField()->lineEdit();
    ASSERT_TRUE(waitUntil([&] { return testing_support::reachableAtCentre(name); }));
    EXPECT_TRUE(testing_support::dropFilesThroughWindow(name, {broken, photo}));
    // One of the two dropped files joins the draft; waiting for it also lets the refusal of the
    // broken one reach the snack bar.
    ASSERT_TRUE(waitUntil([&] { return page->draft().pictures.size() == 1; }));
    EXPECT_EQ(snack(), QStringLiteral("无法读取该图片：broken.png"));
    EXPECT_TRUE(page->nameField()->text().isEmpty()) << "no address as text";
    QCoro::Task<QByteArray> reading = page->draft().pictures.constFirst().readAsBytes();
    EXPECT_EQ(QImage::fromData(await(std::move(reading))).size(), QSize(1200, 800));
}

// Opens the editor on an event whose read fails, submits in that state, and then retries with a
// working route to see that the same page goes on as an edit.
TEST_F(ComicScreensTest, AnEditorWhoseEventCannotBeReadNeverCreatesOne)
{
    backend.route("GET", "/comic/events/9", FakeReply::json(FakeRecords::errorBody("E", "坏了"), 500));
    auto *page = show(new ComicUploadPage(9, std::make_shared<ScriptedPicker>(), nullptr));
    EXPECT_EQ(page->title(), "编辑漫展");
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == QLatin1String("error"); }));
    // Submitting from the error state must send neither a create nor an update, since the form
    // holds nothing of the stored event.
    await(ComicUploadPageTestAccess::submit(*page));
    EXPECT_TRUE(backend.requestsTo("POST", "/comic/events").isEmpty());
    EXPECT_TRUE(backend.requestsTo("PUT", "/comic/events/9").isEmpty());

    QJsonObject stored{{"id", 9},
                       {"name", "桂林同人展"},
                       {"cityId", 2},
                       {"cityName", "桂林"},
                       {"startDate", "2026-05-01"},
                       {"tags", QJsonArray{"同人志", "自定义"}},
                       {"images", QJsonArray{QJsonObject{{"id", 1}, {"imageUrl", "/storage/comic/9-1.jpg"}}}}};
    // Replaces the failing route before the retry, which reads from the same path.
    backend.route("GET", "/comic/events/9", FakeReply::json(stored));
    clock.advance(std::chrono::seconds(31)); // past the reuse of the refused read
    auto *error = page->findChild<ErrorStateWidget *>();
    ASSERT_NE(error, nullptr);
    error->retryButton()->click();
    ComicUploadPage *again = page;
    ASSERT_TRUE(waitUntil([&] { return again->bodyKind() == QLatin1String("form"); }));
    EXPECT_EQ(again->nameField()->text(), "桂林同人展");
    await(ComicUploadPageTestAccess::submit(*again));
    // The form was filled from the stored event and nothing was changed, so the update has to
    // carry the stored tags and pictures back; leaving them out would amount to an edit nobody
    // made.
    ASSERT_EQ(backend.requestsTo("PUT", "/comic/events/9").size(), 1);
    const QJsonObject sent = backend.requestsTo("PUT", "/comic/events/9").first().json();
    EXPECT_EQ(sent.value("tags").toArray(), QJsonArray({"同人志", "自定义"}));
    // The event is read with pictures as objects with an id and an imageUrl, but they are sent
    // back as plain address strings.
    EXPECT_EQ(sent.value("images").toArray(), QJsonArray({"/storage/comic/9-1.jpg"})) << "kept pictures go back";
    EXPECT_TRUE(backend.requestsTo("POST", "/comic/events").isEmpty());
}

// Shows both tabs of the page, then unfollows an event while the answer is held and lets the
// server refuse it, so the card has to go there and back.
TEST_F(ComicScreensTest, MyEventsShowTheirEmptyTextAndFollowedCardsThatUnfollowInPlace)
{
    backend.route("GET", "/comic/my-followed", FakeReply::json(pageJson({eventJson(3, true)})));
    backend.route("POST", "/comic/events/3/follow", FakeReply::json(FakeRecords::errorBody("E", "不行"), 500).held());
    auto *page = show(new ComicMyEventsPage);
    EXPECT_EQ(page->tabBar()->tabText(0), "我发布的");
    ComicEventListBody *published = page->listBody(ComicMyEventsPage::FetchMode::myEvents);
    ComicEventListBody *followed = page->listBody(ComicMyEventsPage::FetchMode::myFollowed);
    ASSERT_TRUE(waitUntil([&] { return published->bodyKind() == QLatin1String("empty"); }));
    EXPECT_EQ(qobject_cast<EmptyStateWidget *>(published->body()->current())->title()->text(), "暂无发布的漫展");

    page->tabBar()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return followed->cardAt(0) != nullptr; }));
    EXPECT_EQ(followed->cardAt(0)->followButton()->text(), "正在关注");
    EXPECT_NE(followed->cardAt(0)->badge()->text(), QStringLiteral("我发布的"));

    // The tap goes to the list's notifier: the card unfollows at once and stays listed.
    ComicMyEventsNotifier &list = page->notifier(ComicMyEventsPage::FetchMode::myFollowed);
    QTest::mouseClick(followed->cardAt(0)->followButton(), Qt::LeftButton);
    // The event stays in the list of followed ones after the unfollow, so the card is still there
    // to be followed again or, as here, to be turned back.
    ASSERT_EQ(list.state().events.size(), 1);
    EXPECT_FALSE(list.state().events.at(0).isFollowed);
    EXPECT_EQ(followed->cardAt(0)->followButton()->text(), "关注");
    // eventJson() starts at 3 followers, and the unfollow takes one off before any answer has
    // come.
    EXPECT_EQ(followed->cardAt(0)->followers()->text(), "2人关注");
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_FALSE(followed->cardAt(0)->isBusy()) << "the list, not the card, sent it";

    backend.releaseHeld();
    // The refusal restores both the followed flag and the count of 3. The single request checked
    // at the end shows that it is not sent again.
    ASSERT_TRUE(waitUntil([&] { return list.state().events.at(0).isFollowed; }));
    EXPECT_EQ(followed->cardAt(0)->followButton()->text(), "正在关注");
    EXPECT_EQ(followed->cardAt(0)->followers()->text(), "3人关注");
    EXPECT_EQ(backend.requestsTo("POST", "/comic/events/3/follow").size(), 1);
}

} // namespace
