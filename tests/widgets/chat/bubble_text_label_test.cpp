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

bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

} // namespace

// The bubble's text answers every size question as a label measuring afresh would, for texts of every kind and
// also after its text, font, margins or alignment changed since it answered for that width.
TEST(BubbleTextLabel, AnswersEverySizeQuestionAsTheLabelItselfWould)
{
    BubbleTextLabel bubble;
    PlainLabel fresh;
    setUpLikeTheBubble(fresh);
    const QList<int> widths{0, 1, 40, 120, 200, 320, 1000};
    const auto expectSameSizes = [&](const QString &after) {
        SCOPED_TRACE(after.toStdString());
        for (int round = 0; round < 2; ++round) {
            for (const int width : widths)
                EXPECT_EQ(bubble.heightForWidth(width), fresh.heightForWidth(width)) << "width " << width;
            EXPECT_EQ(bubble.minimumSizeHint(), fresh.minimumSizeHint());
        }
    };
    const auto both = [&](const std::function<void(QLabel &)> &change) {
        change(bubble);
        change(fresh);
    };

    const QStringList texts{
        QStringLiteral("周六漫展二号门集合，记得带充电宝和相机。"),
        QStringLiteral("第二条\n两行，a longer latin line that wraps somewhere"),
        QStringLiteral("https://karvo.example/events/2026/shanghai-comic-convention-day-two?from=chat"),
        QStringLiteral("哈哈😂😂 表情 🎉"),
        QStringLiteral("  leading and trailing spaces  \n\nand an empty line between  "),
        QStringLiteral("a"),
        QString(),
    };
    for (const QString &text : texts) {
        both([&text](QLabel &label) { label.setText(text); });
        expectSameSizes(QStringLiteral("text ") + text);
    }
    both(
        [](QLabel &label) { label.setText(QStringLiteral("第二条\n两行，a longer latin line that wraps somewhere")); });
    both([](QLabel &label) { setFontStyle(&label, 22); });
    expectSameSizes(QStringLiteral("larger font"));
    both([](QLabel &label) { label.setContentsMargins(10, 6, 30, 6); });
    expectSameSizes(QStringLiteral("margins"));
    both([](QLabel &label) { label.setMargin(4); });
    expectSameSizes(QStringLiteral("margin"));
    both([](QLabel &label) { label.setIndent(12); });
    expectSameSizes(QStringLiteral("indent"));
    both([](QLabel &label) { label.setAlignment(Qt::AlignRight | Qt::AlignTop); });
    expectSameSizes(QStringLiteral("alignment"));
    both([](QLabel &label) { label.setMinimumWidth(150); });
    expectSameSizes(QStringLiteral("minimum width"));
    EXPECT_GT(bubble.heightForWidth(160), bubble.heightForWidth(1000));
}

// The bubble draws its text pixel for pixel as a selectable label draws it, whatever the text, width, colour,
// alignment, margins and spare height, and with part of it selected.
TEST(BubbleTextLabel, LooksExactlyAsTheLabelItselfWouldDrawIt)
{
    struct Case {
        QString text;
        int width;
        int spareHeight;
        Qt::Alignment alignment;
        QMargins margins;
        int margin;
        int indent;
        QColor colour;
    };
    const QString mixed = QStringLiteral("第二条\n两行，a longer latin line that wraps somewhere 😂");
    const QString link =
        QStringLiteral("https://karvo.example/events/2026/shanghai-comic-convention-day-two?from=chat");
    const QList<Case> cases{
        {QStringLiteral("周六漫展二号门集合，记得带充电宝和相机。").repeated(3), 260, 0, {}, {}, 0, -1, Qt::black},
        {mixed, 200, 0, {}, {12, 8, 12, 8}, 0, -1, Qt::white},
        {mixed, 320, 30, Qt::AlignRight | Qt::AlignTop, {}, 3, -1, QColor(0x1d, 0x9b, 0xf0)},
        {mixed, 180, 41, Qt::AlignHCenter | Qt::AlignVCenter, {4, 2, 10, 6}, 0, 9, QColor(0x20, 0x23, 0x27)},
        {link, 150, 17, Qt::AlignLeft | Qt::AlignBottom, {}, 0, 5, Qt::darkRed},
        {QStringLiteral("مرحبا بالعالم، نلتقي عند البوابة الثانية\nshalom שלום עולם"),
         170,
         0,
         {},
         {},
         0,
         -1,
         Qt::black},
    };
    for (const Case &shown : cases) {
        SCOPED_TRACE(shown.text.toStdString() + " at " + std::to_string(shown.width));
        BubbleTextLabel bubble;
        PlainLabel label;
        setUpLikeTheBubble(label);
        for (QLabel *each : {static_cast<QLabel *>(&bubble), static_cast<QLabel *>(&label)}) {
            setFontStyle(each, 15);
            // The label writes in its foreground colour, whatever the palette's colour for text; on a grey that
            // every colour of the table shows on, whatever look an earlier test left.
            QPalette palette = each->palette();
            palette.setColor(QPalette::WindowText, shown.colour);
            palette.setColor(QPalette::Window, Qt::gray);
            each->setPalette(palette);
            each->setText(shown.text);
            if (shown.alignment)
                each->setAlignment(shown.alignment);
            each->setContentsMargins(shown.margins);
            each->setMargin(shown.margin);
            each->setIndent(shown.indent);
        }
        const QSize size(shown.width, label.heightForWidth(shown.width) + shown.spareHeight);
        bubble.resize(size);
        label.resize(size);
        const QImage drawn = bubble.grab().toImage();
        EXPECT_EQ(drawn, label.grab().toImage());
        EXPECT_TRUE(hasInk(drawn)) << "the text was drawn";

        bubble.setSelection(1, 6);
        label.setSelection(1, 6);
        const QImage selected = bubble.grab().toImage();
        EXPECT_NE(selected, drawn) << "the selection shows";
        EXPECT_EQ(selected, label.grab().toImage());
    }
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

// A window dragged wider and narrower asks the text for its height at every width it passes: the answers kept
// stay few, and the text still answers as a label measuring afresh would.
TEST(BubbleTextLabel, KeepsTheHeightsOfAFewWidthsWhileItsWindowIsResized)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *bubble = new BubbleTextLabel;
    const QString text = QStringLiteral("周六漫展二号门集合，记得带充电宝和相机。").repeated(4);
    bubble->setText(text);
    column->addWidget(bubble);
    column->addStretch(1);
    window.resize(320, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (int width = 200; width <= 500; width += 3) {
        window.resize(width, 400);
        QCoreApplication::processEvents();
        ASSERT_LE(bubble->keptHeightCount(), BubbleTextLabel::keptHeights) << "at width " << width;
    }
    PlainLabel fresh;
    setUpLikeTheBubble(fresh);
    fresh.setText(text);
    for (const int width : {200, 320, 497})
        EXPECT_EQ(bubble->heightForWidth(width), fresh.heightForWidth(width)) << "width " << width;
}
