#include "platform/async/task_helpers.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "support/await_task.h"
#include "support/painted_area.h"
#include "support/window_input.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

int heightOfRow(int index)
{
    static constexpr int heights[] = {40, 80, 120, 56};
    return heights[index % 4];
}

// Rows of fixed heights with a button that reports the index it is bound to.
class CountingAdapter : public LazyListAdapter {
public:
    explicit CountingAdapter(int count)
    {
        heights.reserve(count);
        for (int i = 0; i < count; ++i)
            heights.append(heightOfRow(i));
    }

    int count() const override { return int(heights.size()); }
    int kindOf(int index) const override { return index % 2; }
    QWidget *createRow(int) override
    {
        ++created;
        auto *row = new QPushButton;
        QObject::connect(row, &QPushButton::clicked, row, [this, row] { clicked << row->property("index").toInt(); });
        QObject::connect(row, &QObject::destroyed, [this] { ++destroyed; });
        return row;
    }
    void bindRow(QWidget *row, int index) override
    {
        auto *button = static_cast<QPushButton *>(row);
        button->setText(QString::number(index));
        button->setProperty("index", index);
        button->setFixedHeight(heights[index]);
    }

    QList<int> heights;
    int created = 0;
    int destroyed = 0;
    QList<int> clicked;
};

class LazyListTest : public ::testing::Test {
protected:
    void build(int rows, bool reversed = false)
    {
        auto next = std::make_unique<CountingAdapter>(rows);
        view.resize(360, 640);
        view.setReversed(reversed);
        view.setAdapter(next.get()); // the rows of an earlier adapter leave while it still lives
        adapter = std::move(next);
        view.show();
    }

    QWidget *row(int index) const { return view.rowWidget(index); }
    int viewHeight() const { return view.viewport()->height(); }

    // Rows in view are contiguous and each has its own height.
    void expectContiguous() const
    {
        const QList<int> live = view.liveIndexes();
        for (qsizetype i = 1; i < live.size(); ++i) {
            ASSERT_EQ(live[i], live[i - 1] + 1);
            const QRect above = view.isReversed() ? row(live[i])->geometry() : row(live[i - 1])->geometry();
            const QRect below = view.isReversed() ? row(live[i - 1])->geometry() : row(live[i])->geometry();
            EXPECT_EQ(below.top(), above.bottom() + 1) << live[i];
        }
    }

    std::unique_ptr<CountingAdapter> adapter;
    LazyListView view;
};

TEST_F(LazyListTest, AHundredThousandRowsScrolledThroughKeepFewRowWidgets)
{
    build(100'000);
    qint64 totalExpected = 0;
    for (int i = 0; i < 100'000; ++i)
        totalExpected += heightOfRow(i);

    int maxWidgets = 0;
    while (view.scrollOffset() < view.maxScrollOffset()) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + viewHeight() / 2);
        maxWidgets = qMax(maxWidgets, view.rowWidgetCount());
        ASSERT_LT(view.rowWidgetCount(), 100);
    }
    EXPECT_LT(adapter->created, 100);
    EXPECT_EQ(maxWidgets, adapter->created);
    EXPECT_TRUE(view.liveIndexes().contains(99'999));
    EXPECT_EQ(row(99'999)->geometry().bottom(), viewHeight() - 1);
    // Every row was measured on the way down, so the extent is exact now.
    EXPECT_EQ(view.maxScrollOffset() + viewHeight(), totalExpected);
    expectContiguous();
}

// A scroll step moves what is on screen and paints only the strip that comes
// into view; the window then shows what painting everything would show.
TEST_F(LazyListTest, AScrollStepPaintsOnlyWhatComesIntoView)
{
    for (const bool reversed : {false, true}) {
        build(1'000, reversed);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        testing_support::PaintedArea painted(view.viewport());
        const qint64 viewArea = qint64(view.viewport()->width()) * viewHeight();
        QScrollBar *bar = view.verticalScrollBar();
        bar->setValue(reversed ? bar->maximum() - 3 * viewHeight() : 3 * viewHeight());
        for (const int step : {viewHeight() / 3, viewHeight() / 3, -viewHeight() / 4, 2 * viewHeight(), 7}) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            painted.pixels = 0;
            bar->setValue(bar->value() + step);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            if (qAbs(step) < viewHeight()) {
                EXPECT_LE(painted.pixels, viewArea * (qAbs(step) + 1) / viewHeight()) << step;
            }
            const QImage onScreen = view.screen()->grabWindow(view.winId()).toImage().copy(view.viewport()->geometry());
            const QImage everything = view.viewport()->grab().toImage();
            EXPECT_EQ(onScreen.convertToFormat(everything.format()), everything) << step << " " << reversed;
            expectContiguous();
        }
    }
}

TEST_F(LazyListTest, JumpsToARowAndKeepsMeasuredHeights)
{
    build(10'000);
    struct Case {
        int index;
        double alignment;
    };
    for (const Case c : {Case{5'000, 0.0}, Case{7'321, 1.0}, Case{42, 0.5}, Case{0, 0.0}}) {
        view.jumpToIndex(c.index, c.alignment);
        ASSERT_NE(row(c.index), nullptr) << c.index;
        const int expectedTop = int(c.alignment * (viewHeight() - heightOfRow(c.index)));
        EXPECT_EQ(row(c.index)->y(), expectedTop) << c.index;
        EXPECT_EQ(row(c.index)->height(), adapter->heights[c.index]);
        expectContiguous();
    }

    view.jumpToIndex(5'000);
    const qint64 offset = view.scrollOffset();
    view.jumpToIndex(9'000);
    view.setScrollOffset(offset);
    EXPECT_EQ(row(5'000)->y(), 0); // same place as before, heights were remembered
}

TEST_F(LazyListTest, AnAnimatedScrollToARowPassesThroughTheRowsBetween)
{
    build(1'000);
    auto *animation = view.findChild<QVariantAnimation *>();
    ASSERT_NE(animation, nullptr);
    view.scrollToIndex(500);
    const qint64 target = animation->endValue().toLongLong();
    ASSERT_GT(target, 0);

    animation->setCurrentTime(animation->duration() / 2);
    EXPECT_GT(view.scrollOffset(), 0);
    EXPECT_LT(view.scrollOffset(), target);
    animation->setCurrentTime(animation->duration());
    ASSERT_NE(row(500), nullptr);
    EXPECT_EQ(row(500)->y(), 0);
}

TEST_F(LazyListTest, LoadMoreFiresOncePerApproachToTheEnd)
{
    build(1'000);
    QSignalSpy loadMore(&view, &LazyListView::loadMoreRequested);
    view.setScrollOffset(view.maxScrollOffset() - 500);
    EXPECT_EQ(loadMore.count(), 0);

    view.setScrollOffset(view.maxScrollOffset() - 150);
    view.setScrollOffset(view.maxScrollOffset() - 50);
    view.setScrollOffset(view.maxScrollOffset());
    EXPECT_EQ(loadMore.count(), 1);

    view.setScrollOffset(view.maxScrollOffset() - 1'000);
    view.setScrollOffset(view.maxScrollOffset());
    EXPECT_EQ(loadMore.count(), 2);

    // A new page at the end moves the end away; reaching it again asks again.
    adapter->heights.append(QList<int>(20, 60));
    view.notifyInserted(1'000, 20);
    EXPECT_EQ(loadMore.count(), 2);
    view.setScrollOffset(view.maxScrollOffset());
    EXPECT_EQ(loadMore.count(), 3);
}

TEST_F(LazyListTest, ReversedListGrowsUpwardAndKeepsTheReadRowInPlace)
{
    build(500, true);
    ASSERT_NE(row(0), nullptr);
    EXPECT_EQ(row(0)->geometry().bottom(), viewHeight() - 1);
    expectContiguous();

    // At the newest row a new message shows at the bottom.
    adapter->heights.prepend(70);
    view.notifyInserted(0, 1);
    EXPECT_EQ(row(0)->geometry().bottom(), viewHeight() - 1);
    EXPECT_EQ(row(1)->geometry().bottom(), viewHeight() - 1 - 70);

    // Scrolled up into the history, a new message does not move what is read.
    view.jumpToIndex(200);
    const int readY = row(200)->y();
    adapter->heights.insert(0, 3, 50);
    view.notifyInserted(0, 3);
    ASSERT_NE(row(203), nullptr);
    EXPECT_EQ(row(203)->y(), readY);

    // Older history is at the top: scrolling up reaches the end there.
    QSignalSpy loadMore(&view, &LazyListView::loadMoreRequested);
    view.verticalScrollBar()->setValue(0);
    EXPECT_EQ(loadMore.count(), 1);
    EXPECT_TRUE(view.liveIndexes().contains(adapter->count() - 1));
    EXPECT_EQ(row(adapter->count() - 1)->y(), 0);
}

TEST_F(LazyListTest, ButtonsInRecycledRowsActOnTheirCurrentIndex)
{
    build(1'000);
    view.jumpToIndex(600);
    QTest::mouseClick(row(601), Qt::LeftButton);
    view.jumpToIndex(10);
    QTest::mouseClick(row(10), Qt::LeftButton);
    EXPECT_EQ(adapter->clicked, (QList<int>{601, 10}));
}

TEST_F(LazyListTest, ChangedAndRemovedRowsAreMeasuredAgain)
{
    build(100);
    adapter->heights[1] += 100;
    view.notifyChanged(1);
    EXPECT_EQ(row(1)->height(), heightOfRow(1) + 100);
    EXPECT_EQ(row(2)->y(), heightOfRow(0) + heightOfRow(1) + 100);

    adapter->heights.remove(0, 2);
    view.notifyRemoved(0, 2);
    EXPECT_EQ(row(0)->y(), 0);
    EXPECT_EQ(row(0)->property("index").toInt(), 0);
    expectContiguous();

    adapter->heights.clear();
    view.reset();
    EXPECT_TRUE(view.liveIndexes().isEmpty());
    EXPECT_EQ(view.maxScrollOffset(), 0);
}

TEST_F(LazyListTest, RowsInViewKeepTheirWidgetsAcrossInsertionsAndRemovals)
{
    build(100);
    QWidget *const fifth = row(5);
    adapter->heights.insert(0, 2, 40); // an even count: every row keeps its kind
    view.notifyInserted(0, 2);
    EXPECT_EQ(row(7), fifth);
    EXPECT_EQ(fifth->property("index").toInt(), 7); // bound again at its new index
    adapter->heights.remove(0, 2);
    view.notifyRemoved(0, 2);
    EXPECT_EQ(row(5), fifth);
    EXPECT_EQ(fifth->property("index").toInt(), 5);

    // An odd count changes the kinds after it: those rows come from the pool of their new kind.
    adapter->heights.insert(3, 1, 40);
    view.notifyInserted(3, 1);
    for (const int index : view.liveIndexes())
        EXPECT_EQ(row(index)->property("index").toInt(), index);
    EXPECT_NE(row(6), fifth);
    expectContiguous();
}

TEST_F(LazyListTest, RefreshRunsOnceAtATimeFromTheKeyOrAPullPastTheTop)
{
    build(50);
    Pending<void> done;
    int runs = 0;
    view.setRefreshHandler([&runs, &done]() -> QCoro::Task<> {
        ++runs;
        return done.wait();
    });
    QSignalSpy finished(&view, &LazyListView::refreshFinished);

    QTest::keyClick(&view, Qt::Key_F5);
    QTest::keyClick(&view, Qt::Key_F5);
    EXPECT_TRUE(view.isRefreshing());
    EXPECT_EQ(runs, 1);
    done.complete();
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_FALSE(view.isRefreshing());

    Pending<void> second;
    done = second;
    for (int notch = 0; notch < 2; ++notch) {
        QWheelEvent pull(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &pull);
    }
    EXPECT_EQ(runs, 2);
    second.complete();
    ASSERT_TRUE(finished.wait(1000));
}

} // namespace

namespace {

// Rows of wrapped text with a picture slot under it, as a feed or a chat draws them: their height
// depends on the width, on the text bound to them and on pictures that arrive after binding.
class TextAdapter : public LazyListAdapter {
public:
    explicit TextAdapter(int count)
    {
        for (int i = 0; i < count; ++i)
            texts << QStringLiteral("row %1 ").arg(i) + QStringLiteral("word ").repeated(1 + (i * 7) % 60);
    }

    int count() const override { return int(texts.size()); }
    QWidget *createRow(int) override
    {
        auto *row = new QWidget;
        auto *column = new QVBoxLayout(row);
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("text"));
        label->setWordWrap(true);
        column->addWidget(label);
        auto *picture = new QWidget;
        picture->setObjectName(QStringLiteral("picture"));
        column->addWidget(picture);
        return row;
    }
    void bindRow(QWidget *row, int index) override
    {
        row->setProperty("index", index);
        row->findChild<QLabel *>(QStringLiteral("text"))->setText(texts[index]);
        QWidget *picture = row->findChild<QWidget *>(QStringLiteral("picture"));
        picture->setFixedHeight(pictureHeights.value(index, 0));
        // Pictures of a freshly bound row show up later, as they do when a row's views are rebuilt.
        picture->hide();
        QTimer::singleShot(0, picture, &QWidget::show);
    }

    QStringList texts;
    QHash<int, int> pictureHeights;
};

class MeasuredListTest : public ::testing::Test {
protected:
    void build(int rows, int width = 360, bool reversed = false)
    {
        adapter = std::make_unique<TextAdapter>(rows);
        for (int i = 0; i < rows; i += 5)
            adapter->pictureHeights.insert(i, 90);
        window.resize(width, 640);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&view);
        view.setReversed(reversed);
        view.setEstimatedRowHeight(30);
        view.setAdapter(adapter.get());
        window.show();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void wheel(int notches)
    {
        testing_support::wheelThroughWindow(&view, notches);
        settle();
    }
    // Each row in view is as tall as its content at the list's width, and the rows touch.
    void expectRowsFitTheirContent(const char *step) const
    {
        SCOPED_TRACE(step);
        const int width = view.viewport()->width();
        const QList<int> live = view.liveIndexes();
        ASSERT_FALSE(live.isEmpty());
        for (int index : live) {
            QWidget *row = view.rowWidget(index);
            EXPECT_EQ(row->property("index").toInt(), index);
            EXPECT_EQ(row->height(), row->heightForWidth(width)) << "row " << index;
            if (QWidget *next = view.rowWidget(index + 1)) {
                EXPECT_EQ(next->y(), row->geometry().bottom() + 1) << "rows " << index << " and " << index + 1;
            }
        }
    }
    int topRowIndex() const
    {
        for (int index : view.liveIndexes())
            if (view.rowWidget(index)->geometry().bottom() >= 0)
                return index;
        return -1;
    }

    std::unique_ptr<TextAdapter> adapter;
    QWidget window;
    LazyListView view;
};

} // namespace

TEST_F(MeasuredListTest, RowsAreMeasuredAgainWhenBoundWhenTheWidthChangesAndWhenAPictureArrives)
{
    build(300);
    expectRowsFitTheirContent("first fill");

    // Scrolling far down and back binds the recycled widgets to rows of other lengths.
    wheel(-40);
    ASSERT_GT(view.scrollOffset(), 1000);
    expectRowsFitTheirContent("after scrolling down");
    wheel(40);
    EXPECT_EQ(view.scrollOffset(), 0);
    expectRowsFitTheirContent("back at the top");

    window.resize(180, 640);
    settle();
    expectRowsFitTheirContent("narrowed");
    window.resize(700, 640);
    settle();
    expectRowsFitTheirContent("widened");

    // A picture in row 1 finishes loading at its real size.
    QWidget *picture = view.rowWidget(1)->findChild<QWidget *>(QStringLiteral("picture"));
    picture->setFixedHeight(240);
    settle();
    EXPECT_GE(view.rowWidget(1)->height(), 240);
    expectRowsFitTheirContent("picture arrived");
}

TEST_F(MeasuredListTest, AResetKeepsTheRowAtTheTopInPlace)
{
    build(300);
    wheel(-25);
    const int top = topRowIndex();
    ASSERT_GT(top, 5);
    const int y = view.rowWidget(top)->y();

    // New texts for every row, as a screen that replaces its rows wholesale: the view stays put.
    for (QString &text : adapter->texts)
        text += QStringLiteral(" edited");
    view.reset();
    settle();
    EXPECT_EQ(topRowIndex(), top);
    EXPECT_EQ(view.rowWidget(top)->y(), y);
    EXPECT_TRUE(view.rowWidget(top)->findChild<QLabel *>()->text().endsWith(QStringLiteral("edited")));
    expectRowsFitTheirContent("after the reset");

    // Fewer rows than the top index: the view ends at the last row instead.
    adapter->texts.resize(top - 2);
    view.reset();
    settle();
    EXPECT_EQ(view.scrollOffset(), view.maxScrollOffset());
    EXPECT_TRUE(view.liveIndexes().contains(top - 3));
}
