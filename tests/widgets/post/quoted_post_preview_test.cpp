/*
 * Checks what the preview of a quoted post shows and where a click on it leads. The first tests
 * build posts from optional parts and read back the texts, the thumbnail and the chosen picture.
 * The last one places two previews in a viewer harness and follows the navigator, which needs
 * `settle()` after each click before its state is read.
 */
#include "widgets/post/quoted_post_preview.h"

#include "widgets/viewer_harness.h"

#include <QTest>

#include <gtest/gtest.h>

// Reaches the picture a quoted post is previewed with.
class QuotedPostPreviewTestAccess {
public:
    static std::optional<QString> firstImageUrl(const Post &post) { return QuotedPostPreview::_firstImageUrl(post); }
};

namespace {

// An absent part and an empty one are different inputs: no picture list gives no marker, while a
// list of empty strings still gives the picture marker, without a thumbnail.
Post quoted(std::optional<QString> content, std::optional<QStringList> images, std::optional<QString> video)
{
    Post post;
    post.id = 12;
    User author;
    author.username = QStringLiteral("xiaoyu");
    post.author = author;
    post.content = std::move(content);
    post.images = std::move(images);
    post.videoUrl = std::move(video);
    return post;
}

TEST(QuotedPostPreviewTest, ShowsTextOrAMediaMarkerAndAThumbnailOfTheFirstPicture)
{
    struct Case {
        const char *name;
        Post post;
        QStringList texts;
        bool thumbnail;
    };
    const QString picture = QStringLiteral("http://127.0.0.1:1/a.jpg");
    const QString name = QStringLiteral("xiaoyu");
    const Case cases[] = {
        {"text and picture",
         quoted(QStringLiteral("正文"), QStringList{QString(), picture}, std::nullopt),
         {name, QStringLiteral("正文")},
         true},
        {"nothing", quoted(std::nullopt, std::nullopt, std::nullopt), {name}, false},
        {"empty pictures",
         quoted(QString(), QStringList{QString(), QString()}, std::nullopt),
         {name, QStringLiteral("图片帖子")},
         false},
        {"video", quoted(QString(), std::nullopt, picture), {name, QStringLiteral("视频帖子")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuotedPostPreview preview(c.post, c.post.id);
        EXPECT_TRUE(preview.isAvailable());
        EXPECT_EQ(preview.shownTexts(), c.texts);
        // Only the presence of the thumbnail widget is tested, so no picture has to load.
        EXPECT_EQ(preview.thumbnail() != nullptr, c.thumbnail);
    }
    EXPECT_EQ(QuotedPostPreviewTestAccess::firstImageUrl(quoted({}, QStringList{QString(), picture}, {})), picture);
}

TEST(QuotedPostPreviewTest, ALongTextIsCutAfterTwoLinesWithAnEllipsis)
{
    const QString longText = QStringLiteral("周末的漫展人特别多，排队两个小时才进场，但是看到喜欢的社团和老师都来了，"
                                            "真的觉得一切都值得，下次还要再来，也推荐大家早点到现场");
    QWidget host;
    auto *preview = new QuotedPostPreview(quoted(longText, std::nullopt, std::nullopt), 12, &host);
    // The cut depends on the width, so the text is read only after the preview has a size, is
    // shown and has handled its events.
    preview->setGeometry(0, 0, 300, 90);
    host.resize(300, 90);
    host.show();
    QCoreApplication::processEvents();
    const QString shown = preview->shownTexts().last();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_LT(shown.size(), longText.size());
}

TEST(QuotedPostPreviewTest, OpensTheQuotedPostOnlyWhenItCanBeShown)
{
    ViewerHarness harness;
    auto *gone = new QuotedPostPreview(std::nullopt, 5, harness.root);
    // The id passed in is 5 but the post's own is 12. The route expected below is `/post/12`, so
    // the post's id decides.
    auto *shown = new QuotedPostPreview(quoted(QStringLiteral("正文"), std::nullopt, std::nullopt), 5, harness.root);
    gone->setGeometry(0, 0, 300, 60);
    shown->setGeometry(0, 100, 300, 60);
    harness.settle();
    EXPECT_TRUE(gone->shownTexts().contains(QStringLiteral("原帖不可见或已被隐藏")));

    QTest::mouseClick(gone, Qt::LeftButton);
    harness.settle();
    // A depth of 1 is the starting page alone, so the click on the unavailable post opened
    // nothing.
    EXPECT_EQ(harness.navigator.depth(), 1);
    QTest::mouseClick(shown, Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.navigator.currentRouteName(), std::optional<QString>(QStringLiteral("/post/12")));
}

} // namespace
