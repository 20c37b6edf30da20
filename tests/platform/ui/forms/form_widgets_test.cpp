/*
 * Drives form controls and the app bar through clicks, triggered actions and text set from code,
 * then checks what they show and signal. Validation runs from a validator through FormTextField,
 * which displays the result, up to FormGroup, which asks its fields together. The other tests
 * cover icons, the password toggle, the busy and faded button, lines of clickable text, and the
 * back arrow, which depends on how many pages the Navigator holds. Widgets are shown only where
 * visibility or mouse input matters.
 */
#include "platform/ui/forms/form_group.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/password_visibility_toggle.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/text_span_line.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Follows the validator contract: a returned string is the error to display, and nullopt means the
// text passes.
std::optional<QString> required(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("必填");
    return std::nullopt;
}

TEST(FormIconsTest, EveryFormIconRenders)
{
    for (const char *name : {"eye", "eye_off", "key", "at", "lock", "mail", "lock_reset", "arrow_back"}) {
        const QString asset = QStringLiteral("assets/icons/") + QLatin1String(name) + QStringLiteral(".svg");
        const QImage image = SvgIcon::pixmap(asset, {24, 24}, Qt::black).toImage();
        // A non-null image is not enough, since a drawing that failed can still leave a blank
        // image of the right size. Hence the pixel count below.
        ASSERT_FALSE(image.isNull()) << name;
        int painted = 0;
        // Counts pixels that are more than half opaque. At 24 by 24 that is over 20 of 576, which
        // a thin outline reaches and an empty image does not.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
        EXPECT_GT(painted, 20) << name;
    }
}

TEST(FormTextFieldTest, ErrorReplacesHelpUntilTheTextPasses)
{
    FormTextField field;
    field.setHelperText(QStringLiteral("帮助"));
    field.setValidator(required);
    // Relies on the line below the input being the last QLabel found in the field; adding another
    // label after it would make this pick the wrong one.
    auto *below = field.findChildren<QLabel *>().back();

    EXPECT_FALSE(field.validate());
    EXPECT_EQ(field.errorText(), QStringLiteral("必填"));
    EXPECT_EQ(below->text(), QStringLiteral("必填"));

    field.setText(QStringLiteral("x"));
    EXPECT_EQ(field.errorText(), QStringLiteral("必填")) << "no check while typing";
    // Only this new check clears the error, and the label goes back to the help text set at the
    // start.
    EXPECT_TRUE(field.validate());
    EXPECT_EQ(field.errorText(), std::nullopt);
    EXPECT_EQ(below->text(), QStringLiteral("帮助"));
}

TEST(FormGroupTest, ChecksEveryShownFieldAndSkipsHiddenOnes)
{
    // The page is never shown, so isVisible is false for every field here. The group has to tell
    // hidden fields by an explicit hide instead.
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *first = new FormTextField;
    auto *second = new FormTextField;
    auto *hiddenRow = new QWidget;
    auto *hidden = new FormTextField(hiddenRow);
    for (FormTextField *field : {first, second, hidden})
        field->setValidator(required);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(hiddenRow);
    // Hides the row and not the field, so the group has to take a hidden parent into account.
    hiddenRow->hide();
    FormGroup form;
    for (FormTextField *field : {first, second, hidden})
        form.add(field);

    EXPECT_FALSE(form.validate());
    // The group must not stop at the first failure, or the second field would have no error yet.
    EXPECT_TRUE(first->errorText().has_value()) << "every error shows at once";
    EXPECT_TRUE(second->errorText().has_value());
    EXPECT_FALSE(hidden->errorText().has_value());

    first->setText(QStringLiteral("a"));
    second->setText(QStringLiteral("b"));
    EXPECT_TRUE(form.validate());
    // The field in this row is still empty. Its visibility is looked up at each validate call, not
    // remembered from add.
    hiddenRow->show();
    EXPECT_FALSE(form.validate());
}

TEST(PasswordVisibilityToggleTest, StartsHiddenAndFlipsOnEachPress)
{
    QLineEdit edit;
    PasswordVisibilityToggle toggle(&edit);
    QSignalSpy changes(&toggle, &PasswordVisibilityToggle::obscuredChanged);
    // Constructing the toggle is enough to hide the text and put its action into the line edit.
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    ASSERT_TRUE(edit.actions().contains(toggle.action()));

    toggle.action()->trigger();
    EXPECT_EQ(edit.echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(toggle.isObscured());
    toggle.action()->trigger();
    EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
    // One signal for each press.
    EXPECT_EQ(changes.count(), 2);
}

TEST(PrimaryButtonTest, BusyDisablesAndShowsTheRingFadedStillPresses)
{
    QWidget host;
    auto *button = new PrimaryButton(QStringLiteral("登录"), &host);
    button->resize(300, 52);
    // The ring can report itself visible only when the widgets above it are shown.
    host.show();
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    EXPECT_EQ(button->fillOpacity(), 1.0);
    button->setBusy(true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->ring()->isVisible());
    EXPECT_EQ(button->fillOpacity(), 0.5);
    // A disabled button swallows the click, so a second submission cannot start while the first is
    // running.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);

    button->setBusy(false);
    // Faded changes only the look: the fill drops to 0.4, not the 0.5 of busy, and the button
    // still takes clicks.
    button->setFaded(true);
    EXPECT_FALSE(button->ring()->isVisible());
    EXPECT_EQ(button->fillOpacity(), 0.4);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(TextSpanLineTest, LinksAnswerWithTheirTargetOtherPiecesWithAClick)
{
    // A piece with only a text is plain; a second string makes it a link with that target.
    TextSpanLine line({{QStringLiteral("同意")}, {QStringLiteral("《协议》"), QStringLiteral("/terms")}}, 12,
                      Qt::AlignHCenter);
    line.show();
    QSignalSpy links(&line, &TextSpanLine::linkActivated);
    QSignalSpy clicks(&line, &TextSpanLine::textClicked);

    QTest::mouseClick(line.spanLabel(QStringLiteral("《协议》")), Qt::LeftButton);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.front().front().toString(), QStringLiteral("/terms"));
    // A click on a link is reported once, as a link, and not as a text click as well.
    EXPECT_EQ(clicks.count(), 0);

    QTest::mouseClick(line.spanLabel(QStringLiteral("同意")), Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(links.count(), 1);
}

TEST(AppBarTest, BackArrowShowsWhereverTheNavigatorCanPopAndPops)
{
    // Every route builds an AppBar titled with its own name, so the title tells which page is on
    // top. The inner lambda copies the name because settings is a reference that may not outlive
    // this call.
    Navigator navigator([](const RouteSettings &settings) -> std::unique_ptr<PageRoute> {
        const QString name = settings.name.value_or(QString());
        return std::make_unique<PageRoute>(settings, [name]() -> QWidget * { return new AppBar(name); });
    });
    navigator.show();
    // Looks the page up anew on each call and gives nullptr when the current page is not an
    // AppBar.
    const auto top = [&navigator] { return qobject_cast<AppBar *>(navigator.currentPage()); };
    navigator.pushNamed(QStringLiteral("/"));
    ASSERT_NE(top(), nullptr);
    AppBar *first = top();
    EXPECT_FALSE(first->backButton()->isVisible()) << "nothing to go back to";

    navigator.pushNamed(QStringLiteral("/register"));
    AppBar *second = top();
    EXPECT_EQ(second->title(), QStringLiteral("/register"));
    EXPECT_TRUE(second->backButton()->isVisible());

    // From here on second is not used again, since its page has been popped.
    QTest::mouseClick(second->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/"));
    EXPECT_FALSE(first->backButton()->isVisible());

    // The stack held only the first page, so after the swap it still has a single entry.
    navigator.pushReplacementNamed(QStringLiteral("/login"));
    EXPECT_FALSE(top()->backButton()->isVisible()) << "a replacement of the only page cannot go back either";
}

} // namespace
