#include "platform/ui/text/plain_label.h"
#include "widgets/chat/bubble_text_label.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A label measured afresh every time, set up as the bubble's text is.
void setUpLikeTheBubble(QLabel &label)
{
    label.setWordWrap(true);
    label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

} // namespace

// The bubble's text answers every height question as a label measuring afresh would, also after its text, font or
// margins changed since it answered for that width.
TEST(BubbleTextLabel, KeepsNoHeightPastAChangeOfTextFontOrMargins)
{
    BubbleTextLabel bubble;
    PlainLabel fresh;
    setUpLikeTheBubble(fresh);
    const QList<int> widths{0, 40, 120, 200, 320, 1000};
    const auto expectSameHeights = [&](const char *after) {
        SCOPED_TRACE(after);
        for (int round = 0; round < 2; ++round)
            for (const int width : widths)
                EXPECT_EQ(bubble.heightForWidth(width), fresh.heightForWidth(width)) << "width " << width;
    };
    const auto both = [&](const std::function<void(QLabel &)> &change) {
        change(bubble);
        change(fresh);
    };

    both([](QLabel &label) { label.setText(QStringLiteral("周六漫展二号门集合，记得带充电宝和相机。")); });
    expectSameHeights("first text");
    both(
        [](QLabel &label) { label.setText(QStringLiteral("第二条\n两行，a longer latin line that wraps somewhere")); });
    expectSameHeights("new text");
    both([](QLabel &label) { setFontStyle(&label, 22); });
    expectSameHeights("larger font");
    both([](QLabel &label) { label.setContentsMargins(10, 6, 30, 6); });
    expectSameHeights("margins");
    both([](QLabel &label) { label.setMargin(4); });
    expectSameHeights("margin");
    both([](QLabel &label) { label.setIndent(12); });
    expectSameHeights("indent");
    EXPECT_GT(bubble.heightForWidth(40), bubble.heightForWidth(1000));
}

// Resized with its window, the text is drawn once: a text laid out while it is being painted asks for a second
// paint, which would draw every bubble of a scrolled list twice.
TEST(BubbleTextLabel, IsPaintedOnceWhenItsWindowIsResized)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *bubble = new BubbleTextLabel;
    bubble->setText(QStringLiteral("周六漫展二号门集合，记得带充电宝和相机。").repeated(4));
    column->addWidget(bubble);
    column->addStretch(1);
    window.resize(320, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    bubble->installEventFilter(&counter);
    const int widthBefore = bubble->width();
    window.resize(220, 400);
    QTest::qWait(100);
    EXPECT_LT(bubble->width(), widthBefore);
    EXPECT_EQ(counter.paints, 1);
}
