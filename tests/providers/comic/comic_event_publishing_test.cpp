/*
 * Covers the path of a comic event from form to server. The draft half checks trimming, the order
 * in which problems are reported, the picture limit and the filling of a draft from an existing
 * event. The publisher half runs uploads and the final write against a fake backend, where
 * pictures go up first and the event is sent only once they have all succeeded.
 */
#include "providers/comic/comic_event_draft.h"
#include "providers/comic/comic_event_publisher.h"

#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/comic_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/upload_routes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

using testing_support::await;

namespace {

// Passes the form's checks as it stands, so a test changes just the field it is about. The blanks
// around the name are there to show that the body trims it.
ComicEventDraft validDraft()
{
    ComicEventDraft draft;
    draft.name = QStringLiteral("  南宁动漫节 ");
    draft.cityId = 1;
    draft.cityName = QStringLiteral("南宁");
    draft.startDate = QDate(2025, 3, 7);
    return draft;
}

// Numbers the files from 1, so each has its own bytes and name: pictures(2) gives p1.jpg and
// p2.jpg.
QList<PickedFile> pictures(int count)
{
    QList<PickedFile> files;
    for (int i = 1; i <= count; ++i)
        files << PickedFile::fromBytes(QByteArray("jpeg-") + QByteArray::number(i), QStringLiteral("image/jpeg"),
                                       QStringLiteral("p%1.jpg").arg(i));
    return files;
}

TEST(ComicEventDraft, TheBodyCarriesEveryFieldInItsOwnKeyStyle)
{
    ComicEventDraft draft = validDraft();
    draft.venue = QStringLiteral(" 会展中心 ");
    draft.intro = QStringLiteral("介绍\n");
    draft.tags = {QStringLiteral("游戏"), QStringLiteral("同人志")};
    // Comparing the whole object also catches a missing or extra key. The key styles are mixed:
    // cityId and imageUrls, but start_date and ticket_info. An unset date or time is sent as null,
    // an unset text as an empty string.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "name": "南宁动漫节", "cityId": 1, "venue": "会展中心",
        "start_date": "2025-03-07", "end_date": null, "start_time": null, "end_time": null,
        "intro": "介绍", "website": "", "ticket_info": "",
        "tags": ["游戏", "同人志"], "images": [], "imageUrls": []})")
                                     .object();
    EXPECT_EQ(draft.body({}), expected);

    draft.endDate = QDate(2025, 12, 1);
    draft.keptImageUrls = {QStringLiteral("/storage/comic/a.jpg")};
    const QJsonObject withPictures = draft.body({QStringLiteral("https://cdn.test/b.jpg")});
    EXPECT_EQ(withPictures.value("end_date"), "2025-12-01");
    // One list goes out under both keys, images and imageUrls, so the two must stay equal.
    const QJsonArray urls{"/storage/comic/a.jpg", "https://cdn.test/b.jpg"};
    EXPECT_EQ(withPictures.value("images").toArray(), urls) << "kept pictures first, then the new ones";
    EXPECT_EQ(withPictures.value("imageUrls").toArray(), urls);
}

TEST(ComicEventDraft, ProblemsAreFoundInTheFormsOrder)
{
    // Where several fields are wrong, only the first in form order is reported: the empty draft
    // names the name, and the draft without city and start date names the city. The last case
    // changes nothing and expects no text.
    const struct {
        std::function<void(ComicEventDraft &)> change;
        QString text;
    } cases[] =
        {
            {[](ComicEventDraft &d) { d = {}; }, QStringLiteral("请输入漫展名称")},
            {[](ComicEventDraft &d) { d.name = QStringLiteral("   "); }, QStringLiteral("请输入漫展名称")},
            {[](ComicEventDraft &d) {
        d.cityId.reset();
        d.startDate.reset();
             },
             QStringLiteral("请选择城市")},
            {[](ComicEventDraft &d) { d.startDate.reset(); }, QStringLiteral("请选择开始日期")},
            {[](ComicEventDraft &) {}, QString()},
    };
    for (const auto &c : cases) {
        // Built anew for each case, so one case's change does not reach the next.
        ComicEventDraft draft = validDraft();
        c.change(draft);
        EXPECT_EQ(ComicEventDraft::problemText(draft.firstProblem()), c.text);
    }
}

TEST(ComicEventDraft, PicturesStopAtNineCountingTheKeptOnes)
{
    // Room is nine less the picked and kept pictures, capped by the number asked for. With 7
    // picked, 5 more get 2 places; 2 kept ones make 9 and leave 0; taking one picked away makes 8
    // and leaves 1 of the 3 asked for.
    ComicEventDraft draft;
    draft.pictures = pictures(7);
    EXPECT_EQ(draft.roomFor(5), 2);
    draft.keptImageUrls = {QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")};
    EXPECT_EQ(draft.roomFor(3), 0);
    draft.pictures.removeFirst();
    EXPECT_EQ(draft.roomFor(3), 1);
}

TEST(ComicEventDraft, AnEditedEventKeepsItsTagsPicturesAndDates)
{
    ComicEvent event;
    event.id = 3;
    event.name = QStringLiteral("桂林同人展");
    event.cityId = 2;
    event.cityName = QStringLiteral("桂林");
    event.startDate = QStringLiteral("2026-05-01");
    // Text that is no date leaves the end date unset, and the rest of the event is still taken
    // over.
    event.endDate = QStringLiteral("不是日期");
    // The second tag is free text, and it has to survive an edit unchanged.
    event.tags = {QStringLiteral("同人志"), QStringLiteral("自定义")};
    event.coverImage = QStringLiteral("/storage/comic/cover.jpg");
    event.images = {ComicEventImage{1, QStringLiteral("/storage/comic/1.jpg")},
                    ComicEventImage{2, QStringLiteral("/storage/comic/2.jpg")}};
    const ComicEventDraft draft = ComicEventDraft::fromEvent(event);
    EXPECT_EQ(draft.cityId, std::optional<qint64>(2));
    EXPECT_EQ(draft.startDate, std::optional<QDate>(QDate(2026, 5, 1)));
    EXPECT_FALSE(draft.endDate);
    EXPECT_EQ(draft.body({}).value("tags").toArray(), QJsonArray({"同人志", "自定义"}));
    EXPECT_EQ(draft.keptImageUrls, QStringList({"/storage/comic/1.jpg", "/storage/comic/2.jpg"}));

    // The cover stands in only when the event has no images. Above, with two images present, it
    // was left out of the kept pictures.
    event.images.clear();
    EXPECT_EQ(ComicEventDraft::fromEvent(event).keptImageUrls, QStringList({"/storage/comic/cover.jpg"}));
}

class ComicEventPublisherTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installComicRoutes(backend);
        installUploadRoutes(backend);
    }

    // Adds up creates and edits of event 5, so zero means that no event was sent by either way.
    qsizetype writes() const
    {
        return backend.requestsTo("POST", "/comic/events").size() + backend.requestsTo("PUT", "/comic/events/5").size();
    }
};

TEST_F(ComicEventPublisherTest, ANewEventIsPostedAndAnEditIsPutWithTheUploadedPictures)
{
    ComicEventDraft draft = validDraft();
    draft.pictures = pictures(2);
    // Without an id publish creates the event with POST; the id 5 further down turns it into a PUT
    // on that event.
    const ComicEventPublisher::Outcome created = await(ComicEventPublisher().publish(draft, std::nullopt));
    EXPECT_TRUE(created.success) << created.message.toStdString();
    // Stops the test if nothing was sent, because first() below needs a request in the list.
    ASSERT_EQ(backend.requestsTo("POST", "/comic/events").size(), 1);
    const QJsonObject sent = backend.requestsTo("POST", "/comic/events").first().json();
    EXPECT_EQ(sent.value("images").toArray().size(), 2);
    EXPECT_EQ(sent.value("images"), sent.value("imageUrls"));
    // One presign request for each of the two pictures.
    EXPECT_EQ(backend.requestsTo("POST", "/upload/presign").size(), 2);

    // The picked pictures are dropped, so the edit sends only the kept URL and has nothing to
    // upload.
    draft.pictures.clear();
    draft.keptImageUrls = {QStringLiteral("/storage/comic/old.jpg")};
    const ComicEventPublisher::Outcome edited = await(ComicEventPublisher().publish(draft, 5));
    EXPECT_TRUE(edited.success);
    ASSERT_EQ(backend.requestsTo("PUT", "/comic/events/5").size(), 1);
    EXPECT_EQ(backend.requestsTo("PUT", "/comic/events/5").first().json().value("images").toArray(),
              QJsonArray({"/storage/comic/old.jpg"}));
    EXPECT_EQ(backend.requestsTo("POST", "/comic/events").size(), 1) << "an edit creates nothing";
}

TEST_F(ComicEventPublisherTest, AFailedUploadNamesThePictureAndSendsNothing)
{
    // The second picture's storage write fails.
    auto writesToStorage = std::make_shared<int>(0);
    // The counter is shared with the route's handler, so the test can read afterwards how many
    // storage writes were tried.
    backend.route("PUT", "/storage/*", [writesToStorage](const RecordedRequest &) {
        // Counts before comparing: write 1 gets 200, write 2 gets 500, and a later one would get
        // 200 again.
        return ++*writesToStorage == 2 ? FakeReply::empty(500) : FakeReply::empty(200);
    });
    ComicEventDraft draft = validDraft();
    draft.pictures = pictures(3);
    const ComicEventPublisher::Outcome outcome = await(ComicEventPublisher().publish(draft, 5));
    EXPECT_FALSE(outcome.success);
    // The message counts pictures from 1 and names the one that failed, not how many are left.
    EXPECT_EQ(outcome.message, "图片 2 上传失败，请重试");
    EXPECT_EQ(*writesToStorage, 2) << "the third picture is not tried";
    EXPECT_EQ(writes(), 0);

    backend.route("PUT", "/comic/events/5", FakeReply::json(FakeRecords::errorBody("E", "名称重复"), 400));
    // With no pictures there is no upload to fail, so the refusal comes from the event write, and
    // its message is the server's own text.
    draft.pictures.clear();
    const ComicEventPublisher::Outcome refused = await(ComicEventPublisher().publish(draft, 5));
    EXPECT_EQ(refused.message, "名称重复");
}

} // namespace
