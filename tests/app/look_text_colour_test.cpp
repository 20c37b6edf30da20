#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

namespace {

void switchTo(ThemeMode mode)
{
    AppColors::syncThemeMode(mode);
    installAppLook();
    QCoreApplication::processEvents();
}

QRgb shownColour(const QWidget &label)
{
    return label.palette().color(QPalette::WindowText).rgba();
}

class LookTextColourTest : public ::testing::Test {
protected:
    LookTextColourTest()
    {
        switchTo(ThemeMode::Light);
        auto *column = new QVBoxLayout(&card);
        column->addWidget(label);
    }
    ~LookTextColourTest() override { switchTo(ThemeMode::Light); }

    QWidget card;
    PlainLabel *label = new PlainLabel(QStringLiteral("卡沃"));
};

// A shown label takes the colour of each look it is switched to, and keeps it
// when a style sheet above it polishes it again.
TEST_F(LookTextColourTest, ShownTextTakesEachLooksColourAndKeepsItThroughARestyle)
{
    setTextColor(label, &AppColors::textSecondary);
    card.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownColour(*label), 0xFF536471u);

    switchTo(ThemeMode::Dark);
    EXPECT_EQ(shownColour(*label), 0xFFB0B8C1u);
    card.setStyleSheet(QStringLiteral("QWidget { background: black; }"));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownColour(*label), 0xFFB0B8C1u);

    switchTo(ThemeMode::Light);
    EXPECT_EQ(shownColour(*label), 0xFF536471u);
}

// A recycled row binds its label again and again: the colour given last wins
// in every look, and a colour picked from the row's state follows the look too.
TEST_F(LookTextColourTest, TheColourGivenLastFollowsTheLook)
{
    card.show();
    setTextColor(label, &AppColors::textPrimary);
    const qsizetype children = label->children().size();
    setTextColor(label, &AppColors::textTertiary);
    // The follower asks for the colour at every switch of the look while the label lives,
    // the fixture's last switch included: what it reads must live as long.
    auto liked = std::make_shared<bool>(false);
    setTextColor(label, [liked] { return *liked ? QColor(0xFFE0245E) : AppColors::textSecondary(); });
    EXPECT_EQ(label->children().size(), children) << "one follower per label";

    switchTo(ThemeMode::Dark);
    EXPECT_EQ(shownColour(*label), 0xFFB0B8C1u);
    *liked = true;
    switchTo(ThemeMode::Light);
    EXPECT_EQ(shownColour(*label), 0xFFE0245Eu);
}

} // namespace
