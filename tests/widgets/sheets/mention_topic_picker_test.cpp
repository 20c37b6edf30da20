/*
 * Opens the topic and mention pickers over a fake backend and checks the rows they list and the
 * text they hand back. A test registers its routes first, then opens the picker, and waits through
 * `sheetWithRows()` until the list has loaded. A picked row and a dismissed sheet report through
 * separate callbacks, which tests capture in optionals to tell "called" from "not called".
 */
#include "widgets/sheets/mention_topic_picker.h"

#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/text/plain_label.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "widgets/sheets/picker_sheet_content.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

class MentionTopicPickerTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        // The data layer is shared between tests, so lists kept from an earlier one are dropped or
        // they could stand in for this test's routes.
        DataLayer::instance().clearAll();
        window.resize(400, 800);
        window.show();
    }
    void TearDown() override
    {
        // Sheets are dismissed and pending events handled while the backend still exists; the base
        // class takes it down last.
        for (BottomSheet *sheet : window.findChildren<BottomSheet *>())
            sheet->dismiss();
        QCoreApplication::processEvents();
        DataLayer::instance().clearAll();
        ApiBackendFixture::TearDown();
    }

    // Waits for the end of loading as well as the row count, and returns null on a timeout, so
    // callers assert the result before using it.
    PickerSheetContent *sheetWithRows(int rows)
    {
        PickerSheetContent *content = nullptr;
        const bool shown = waitUntil([&] {
            content = window.findChild<PickerSheetContent *>();
            return content && !content->search()->state().loading && content->rows().size() == rows;
        });
        return shown ? content : nullptr;
    }

    static QStringList texts(QWidget *row)
    {
        QStringList all;
        for (PlainLabel *label : row->findChildren<PlainLabel *>())
            all.append(label->text());
        return all;
    }

    QWidget window;
};

TEST_F(MentionTopicPickerTest, TopicRowsCountPostsAndADismissHandsBackTheTypedText)
{
    QJsonObject comic = FakeRecords::topic(1);
    comic.insert("name", "漫展");
    comic.insert("post_count", 12);
    QJsonObject quiet = FakeRecords::topic(2);
    quiet.insert("name", "cosplay");
    quiet.insert("post_count", 0);
    backend.route("GET", "/topics/trending", FakeReply::json(QJsonObject{{"topics", QJsonArray{comic, quiet}}}));
    // Answers a search that the text typed below may start.
    backend.route("GET", "/search/topics", FakeReply::json(QJsonObject{{"topics", QJsonArray{}}}));
    std::optional<QString> picked;
    std::optional<QString> cancelled;
    MentionTopicPicker::showTopics(
        &window, [&](const QString &value) { picked = value; }, [&](const QString &typed) { cancelled = typed; });

    PickerSheetContent *content = sheetWithRows(2);
    ASSERT_TRUE(content);
    EXPECT_EQ(texts(content->rows().at(0)), (QStringList{"#漫展", "12 条帖子"}));
    EXPECT_EQ(texts(content->rows().at(1)), QStringList{"#cosplay"}) << "no count below one post";

    content->searchField()->setText(QStringLiteral(" 漫展 "));
    BottomSheet::of(content)->dismiss();
    ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }));
    EXPECT_EQ(*cancelled, QStringLiteral(" 漫展 ")) << "untrimmed; the composer trims";
    EXPECT_FALSE(picked);
}

TEST_F(MentionTopicPickerTest, PickingAUserHandsBackTheUserNameAndADismissNothing)
{
    QJsonObject akira = FakeRecords::user(3);
    akira.insert("username", "akira");
    akira.insert("display_name", "阿明");
    backend.route("GET", "/friends/", FakeReply::json(QJsonArray{akira}));
    std::optional<QString> picked;
    MentionTopicPicker::showMentions(&window, [&](const QString &value) { picked = value; });

    PickerSheetContent *content = sheetWithRows(1);
    ASSERT_TRUE(content);
    EXPECT_EQ(texts(content->rows().first()), (QStringList{"阿明", "@akira"}));
    // The cast relies on rows being buttons; `click()` then picks the row without needing a mouse
    // position.
    static_cast<QAbstractButton *>(content->rows().first())->click();
    ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
    // The bare user name comes back, neither the display name nor the `@` shown in the row.
    EXPECT_EQ(*picked, QStringLiteral("akira"));

    picked.reset();
    MentionTopicPicker::showMentions(&window, [&](const QString &value) { picked = value; });
    content = sheetWithRows(1);
    ASSERT_TRUE(content);
    // The sheet may be deleted once dismissed, so a guarded pointer is used and the wait accepts
    // either a deleted or a hidden sheet.
    QPointer<BottomSheet> sheet = BottomSheet::of(content);
    sheet->dismiss();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    // Gives a late callback the chance to run before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(picked);
}

} // namespace
