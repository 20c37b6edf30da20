/*
 * Drives the search bar inside a real, active window and checks when its avatar is shown, what it
 * submits and where its side buttons sit. Avatar visibility depends on two inputs, focus and text,
 * so the tests change one at a time and read showsAvatar() after each step. Focus is asynchronous
 * and needs an active window, so the tests that rely on it wait for activation before they touch
 * the field.
 */
#include "widgets/header/karvo_header_search_bar.h"

#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/header/karvo_header_avatar.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

TEST(KarvoHeaderSearchBar, TheAvatarGivesWayToFocusAndTextButNotToSpaces)
{
    QWidget window;
    auto *bar = new KarvoHeaderSearchBar(QStringLiteral("搜索"), &window);
    auto *other = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit *field = bar->field();
    QSignalSpy focus(bar, &KarvoHeaderSearchBar::focusChanged);

    // Set while the field is unfocused, so the result depends on the text alone.
    field->setText(QStringLiteral("   "));
    EXPECT_TRUE(bar->showsAvatar()) << "spaces alone count as empty";
    field->setFocus(Qt::MouseFocusReason); // as a click into the field gives it
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    EXPECT_FALSE(bar->showsAvatar());
    field->setText(QStringLiteral("漫展"));
    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !field->hasFocus(); }));
    EXPECT_FALSE(bar->showsAvatar()) << "text keeps it away after the focus left";
    field->clear();
    EXPECT_TRUE(bar->showsAvatar());
    // One gain and one loss of focus. Neither setText() nor clear() may add a signal of its own.
    EXPECT_EQ(focus.size(), 2);
    EXPECT_EQ(focus.at(0).first().toBool(), true);
    EXPECT_EQ(focus.at(1).first().toBool(), false);
}

// The focus a page gives its field as it shows is not the user searching:
// the avatar stays until the user clicks into the field or types.
TEST(KarvoHeaderSearchBar, TheAvatarStaysForTheFocusAPageGivesUntilAClickOrAKey)
{
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "a key typed" : "a click into the field");
        QWidget window;
        auto *bar = new KarvoHeaderSearchBar(QStringLiteral("搜索"), &window);
        window.resize(400, 60);
        bar->resize(400, 56);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QLineEdit *field = bar->field();
        // The reason is what separates this from a click. The field really has focus here, yet the
        // avatar must stay.
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->hasFocus());
        EXPECT_TRUE(bar->showsAvatar());

        if (byKey)
            testing_support::typeThroughWindow(&window, QStringLiteral("a"));
        else
            testing_support::clickThroughWindow(field);
        EXPECT_FALSE(bar->showsAvatar());
    }
}

TEST(KarvoHeaderSearchBar, SubmittingTappingAndTheOwnersButtons)
{
    QWidget window;
    auto *bar = new KarvoHeaderSearchBar(QStringLiteral("搜索"), &window);
    // Both buttons start without a parent. The mapTo() calls below need the bar as an ancestor, so
    // setLeading() and setTrailing() must have taken them in.
    auto *back = new QToolButton;
    auto *trailing = new QToolButton;
    bar->setLeading(back);
    bar->setTrailing(trailing);
    window.resize(400, 60);
    bar->resize(400, 56);
    window.show();
    EXPECT_FALSE(back->isVisible()) << "the leading button shows only when asked";
    bar->setLeadingShown(true);
    EXPECT_TRUE(back->isVisible());
    EXPECT_LT(back->mapTo(bar, QPoint()).x(), bar->field()->mapTo(bar, QPoint()).x());
    EXPECT_GT(trailing->mapTo(bar, QPoint()).x(), bar->field()->mapTo(bar, QPoint()).x());

    QSignalSpy submitted(bar, &KarvoHeaderSearchBar::submitted);
    // The spaces around the text must reach the receiver: the bar submits what was typed,
    // untrimmed.
    bar->field()->setText(QStringLiteral(" 同人 "));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted.first().first().toString(), " 同人 ");

    QSignalSpy tapped(bar, &KarvoHeaderSearchBar::avatarTapped);
    // Text hides the avatar, so the field is emptied before the avatar can be clicked.
    bar->field()->clear();
    QTest::mouseClick(bar->avatar(), Qt::LeftButton);
    EXPECT_EQ(tapped.size(), 0) << "without a tap action the avatar ignores taps";
    bar->setAvatarTappable(true);
    QTest::mouseClick(bar->avatar(), Qt::LeftButton);
    EXPECT_EQ(tapped.size(), 1);
}

} // namespace
