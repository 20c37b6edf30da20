#include "screens/profile/settings/option_picker_sheet.h"

#include "config/theme_palette.h"
#include "platform/ui/text/plain_label.h"

#include <QAbstractButton>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Pixels of the label's drawing whose colour is within a small distance of `colour`.
int pixelsNear(QWidget *label, const QColor &colour)
{
    const QImage image = label->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green())
                    + qAbs(pixel.blue() - colour.blue())
                < 40)
                ++count;
        }
    return count;
}

// What a user reads on the sheet as it opens: the chosen option's label in the accent colour, the others in
// the text colour.
TEST(OptionPickerSheetTest, TheChosenOptionsLabelIsDrawnInTheAccentColourTheOthersInTheTextColour)
{
    QWidget window;
    window.resize(400, 400);
    auto *column = new QVBoxLayout(&window);
    auto *sheet = new OptionPickerSheet(
        QStringLiteral("谁可以看到我的帖子"),
        {{QStringLiteral("all"), QStringLiteral("所有人")}, {QStringLiteral("friends"), QStringLiteral("仅好友")}},
        QStringLiteral("friends"));
    column->addWidget(sheet);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);

    const QList<QAbstractButton *> options = sheet->optionButtons();
    ASSERT_EQ(options.size(), 2);
    auto *other = options.at(0)->findChild<PlainLabel *>(QStringLiteral("pickerLabel"));
    auto *chosen = options.at(1)->findChild<PlainLabel *>(QStringLiteral("pickerLabel"));
    ASSERT_TRUE(other && chosen);
    EXPECT_GT(pixelsNear(chosen, AppColors::accent()), 10);
    EXPECT_EQ(pixelsNear(other, AppColors::accent()), 0);
    EXPECT_GT(pixelsNear(other, AppColors::textPrimary()), 10);
}

} // namespace
