/*
 * Drives option sheets with simulated clicks and keys, and checks what their coroutine hands back.
 * The fixture's `open` starts the showing task and parks its result in a shared slot, while
 * `sheet` and `rows` look the widgets up afresh in the window's child tree. A test waits for a
 * visible sheet, acts on it, then waits for the slot to fill before reading it. In that slot the
 * outer optional says whether the sheet has answered, the inner one whether a value was chosen.
 */
#include "widgets/sheets/plindor_bottom_sheet.h"

#include "support/fake_backend/wait_until.h"
#include "widgets/sheets/karvo_bottom_sheet.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using testing_support::waitUntil;

namespace {

class PlindorBottomSheetTest : public ::testing::Test {
protected:
    PlindorBottomSheetTest()
    {
        window.resize(400, 800);
        // A child widget counts as visible only while its ancestors are shown, and `sheet` filters
        // on visibility.
        window.show();
    }

    // Opens the sheet; the answer lands in `answer` once it closes.
    template<typename T>
    std::shared_ptr<std::optional<std::optional<T>>> open(QCoro::Task<std::optional<T>> showing)
    {
        auto answer = std::make_shared<std::optional<std::optional<T>>>();
        // The task and the slot are passed as parameters because those live in the coroutine
        // frame; captures would die with this temporary lambda at the end of the statement.
        [](QCoro::Task<std::optional<T>> task, auto into) -> QCoro::Task<> {
            std::optional<T> value = co_await std::move(task);
            into->emplace(std::move(value));
        }(std::move(showing), answer);
        return answer;
    }

    // The sheet on show; a closed one may linger hidden until it is deleted.
    BottomSheet *sheet() const
    {
        for (BottomSheet *open : window.findChildren<BottomSheet *>()) {
            if (open->isVisible())
                return open;
        }
        return nullptr;
    }
    QList<QWidget *> rows() const
    {
        // Call this only while a sheet is visible, since the result of `sheet` is used unchecked.
        return sheet()->findChildren<QWidget *>(QStringLiteral("plindorOption"), Qt::FindChildrenRecursively);
    }

    QWidget window;
};

const QList<PlindorSheetOption<QString>> postMenu{
    {QStringLiteral("assets/icons/flag_outlined.svg"), QStringLiteral("举报帖子"), QStringLiteral("report")},
    {QStringLiteral("assets/icons/block.svg"), QStringLiteral("屏蔽用户"), QStringLiteral("block")},
    {QStringLiteral("assets/icons/delete_outline.svg"), QStringLiteral("删除帖子"), QStringLiteral("delete"), true},
};

TEST_F(PlindorBottomSheetTest, ChoosingARowClosesTheSheetWithItsValue)
{
    auto answer = open(PlindorBottomSheet::show<QString>(&window, postMenu, QStringLiteral("选择举报原因")));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    ASSERT_EQ(rows().size(), 3);
    EXPECT_EQ(sheet()->findChild<QLabel *>(QStringLiteral("plindorGroupLabel"))->text(), "选择举报原因");

    QTest::mouseClick(rows().at(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    // The first star goes through the shared pointer, the second through the outer optional,
    // leaving the optional the sheet returned.
    EXPECT_EQ(**answer, std::optional<QString>("delete"));
}

TEST_F(PlindorBottomSheetTest, DismissingHandsBackNothingEvenWithoutOptions)
{
    for (const QList<PlindorSheetOption<QString>> &options : {postMenu, QList<PlindorSheetOption<QString>>{}}) {
        SCOPED_TRACE(options.size());
        auto answer = open(PlindorBottomSheet::show<QString>(&window, options));
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        EXPECT_EQ(rows().size(), options.size());
        EXPECT_EQ(sheet()->findChild<QLabel *>(QStringLiteral("plindorGroupLabel")), nullptr);
        QTest::keyClick(sheet(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, std::nullopt);
        // The old sheet must be gone before the next pass, or `sheet` could return it in place of
        // the new one.
        ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
    }
}

TEST_F(PlindorBottomSheetTest, OptionsWithEqualValuesAreToldApartByPositionOnly)
{
    // Rows 0 and 1 both carry 7, so the answer tells the value but not which row was clicked.
    const QList<KarvoSheetOption<int>> menu{{QStringLiteral("assets/icons/edit.svg"), QStringLiteral("编辑"), 7},
                                            {QStringLiteral("assets/icons/lock.svg"), QStringLiteral("锁定"), 7},
                                            {QStringLiteral("assets/icons/close.svg"), QStringLiteral("取消"), 0}};
    auto answer = open(KarvoBottomSheet::show<int>(&window, menu));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    QTest::mouseClick(rows().at(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(**answer, std::optional<int>(7));
}

} // namespace
