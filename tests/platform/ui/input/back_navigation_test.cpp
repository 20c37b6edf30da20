#include "platform/ui/input/back_navigation.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/side_drawer.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// "/" is the first page; "/detail" a pushed page with an app bar, a text
// field and a multi-line one; "/draft" a pushed page whose own close button counts its clicks.
class BackWindow : public QWidget {
public:
    BackWindow() : navigator(new Navigator([this](const RouteSettings &settings) { return route(settings); }, this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        resize(600, 500);
        navigator->pushNamed(QStringLiteral("/"));
        show();
        activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
    }

    std::unique_ptr<PageRoute> route(const RouteSettings &settings)
    {
        const QString name = settings.name.value_or(QString());
        return std::make_unique<PageRoute>(settings, [this, name]() -> QWidget * {
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            if (name == QLatin1String("/detail")) {
                column->addWidget(new AppBar(QStringLiteral("详情")));
                field = new QLineEdit;
                column->addWidget(field);
                notes = new QPlainTextEdit;
                column->addWidget(notes);
                panel = new QLabel(QStringLiteral("panel"));
                panel->hide();
                BackNavigation::setClosablePanel(panel, [this] { panel->hide(); });
                column->addWidget(panel);
                laterPanel = new QLabel(QStringLiteral("later panel"));
                laterPanel->hide();
                BackNavigation::setClosablePanel(laterPanel, [this] { laterPanel->hide(); });
                column->addWidget(laterPanel);
            } else if (name == QLatin1String("/draft")) {
                auto *close = new QToolButton;
                BackNavigation::setBackControl(close);
                QObject::connect(close, &QToolButton::clicked, page, [this] {
                    ++closeClicks;
                    navigator->pop();
                });
                column->addWidget(close);
            }
            column->addWidget(new QLabel(name), 1);
            return page;
        });
    }

    QWindow *handle() const { return windowHandle(); }
    QString topName() const { return navigator->currentRouteName().value_or(QString()); }
    void pushAndSettle(const QString &name)
    {
        navigator->pushNamed(name);
        QCoreApplication::processEvents();
    }

    Navigator *navigator;
    QLineEdit *field = nullptr;
    QPlainTextEdit *notes = nullptr;
    QLabel *panel = nullptr;
    QLabel *laterPanel = nullptr; // built after `panel`
    int closeClicks = 0;
};

void sendBack(QWindow *window, const QString &how)
{
    if (how == QLatin1String("Escape"))
        QTest::keyClick(window, Qt::Key_Escape);
    else if (how == QLatin1String("Alt+Left"))
        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
    else
        QTest::mouseClick(window, Qt::BackButton, {}, QPoint(300, 300));
    QCoreApplication::processEvents();
}

const QStringList backInputs{QStringLiteral("Escape"), QStringLiteral("Alt+Left"), QStringLiteral("mouse back")};

TEST(BackNavigationTest, EveryBackInputPopsThePushedPageWhereverTheFocusIs)
{
    for (const QString &how : backInputs)
        for (const bool focusInField : {false, true}) {
            SCOPED_TRACE(how.toStdString() + (focusInField ? " with focus in a text field" : " without focus"));
            BackWindow window;
            window.pushAndSettle(QStringLiteral("/detail"));
            if (focusInField) {
                window.field->setFocus();
                QTest::keyClicks(window.field, QStringLiteral("abc"));
                ASSERT_TRUE(window.field->hasFocus());
            }
            sendBack(window.handle(), how);
            EXPECT_EQ(window.navigator->depth(), 1);
            EXPECT_EQ(window.topName(), QStringLiteral("/"));

            sendBack(window.handle(), how); // the first page stays
            EXPECT_EQ(window.navigator->depth(), 1);
        }
}

TEST(BackNavigationTest, APageLeavesThroughItsOwnBackControl)
{
    for (const QString &how : backInputs) {
        SCOPED_TRACE(how.toStdString());
        BackWindow window;
        window.pushAndSettle(QStringLiteral("/draft"));
        sendBack(window.handle(), how);
        EXPECT_EQ(window.closeClicks, 1);
        EXPECT_EQ(window.topName(), QStringLiteral("/"));
    }
}

TEST(BackNavigationTest, AnOpenSheetClosesFirstAndThePageStays)
{
    for (const QString &how : backInputs) {
        SCOPED_TRACE(how.toStdString());
        BackWindow window;
        window.pushAndSettle(QStringLiteral("/detail"));
        auto *sheet = new BottomSheet(window.navigator->currentPage(), new QLabel(QStringLiteral("sheet")), {});
        sheet->show();
        sheet->setFocus();
        QPointer<BottomSheet> open(sheet);

        sendBack(window.handle(), how);
        EXPECT_FALSE(open && open->isVisible());
        EXPECT_EQ(window.topName(), QStringLiteral("/detail"));

        sendBack(window.handle(), how);
        EXPECT_EQ(window.topName(), QStringLiteral("/"));
    }
}

// A drawer that a page holds (the narrow layout's home page holds its drawer)
// closes at every back input as one over the window does, and the page stays.
TEST(BackNavigationTest, APagesOwnDrawerClosesFirst)
{
    for (const QString &how : backInputs) {
        SCOPED_TRACE(how.toStdString());
        BackWindow window;
        window.pushAndSettle(QStringLiteral("/detail"));
        QWidget *page = window.navigator->currentPage();
        auto *drawer = new SideDrawer(page, new QLabel(QStringLiteral("抽屉")));
        drawer->setParent(page);
        drawer->setGeometry(page->rect());
        drawer->open();
        ASSERT_TRUE(drawer->isOpen());

        sendBack(window.handle(), how);
        EXPECT_FALSE(drawer->isOpen());
        EXPECT_EQ(window.topName(), QStringLiteral("/detail"));
    }
}

// A sheet opened with dismissal off turns every back input down: it stays,
// the page beneath stays, and the client lives on to take the next press.
TEST(BackNavigationTest, ASheetThatMayNotBeDismissedStaysAndNothingBeneathMoves)
{
    for (const QString &how : backInputs) {
        SCOPED_TRACE(how.toStdString());
        BackWindow window;
        window.pushAndSettle(QStringLiteral("/detail"));
        BottomSheetOptions options;
        options.dismissible = false;
        auto *sheet = new BottomSheet(window.navigator->currentPage(), new QLabel(QStringLiteral("sheet")), options);
        sheet->show();
        sheet->setFocus();

        for (int press = 0; press < 3; ++press)
            sendBack(window.handle(), how);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(window.topName(), QStringLiteral("/detail"));
        EXPECT_EQ(window.navigator->depth(), 2);

        sheet->dismiss();
        sendBack(window.handle(), how);
        EXPECT_EQ(window.topName(), QStringLiteral("/"));
    }
}

// A text field's own menu (undo, copy, paste...) opened with a right-click
// takes the back input as any menu does: Alt on its own first, as the window
// system sends it, and the mouse's button over the menu. The menu closes
// alone, the client lives on, and the next input goes back one step.
TEST(BackNavigationTest, ABackInputOverATextFieldsOwnMenuClosesTheMenuAlone)
{
    for (const QString &how : backInputs)
        for (const bool multiLine : {false, true}) {
            SCOPED_TRACE(how.toStdString() + (multiLine ? " over a multi-line field's menu" : " over a field's menu"));
            BackWindow window;
            window.pushAndSettle(QStringLiteral("/detail"));
            QWidget *field = multiLine ? static_cast<QWidget *>(window.notes) : window.field;
            testing_support::clickInWindow(field, QPoint(-1, -1), Qt::RightButton);
            ASSERT_TRUE(testing_support::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
            const QPointer<QWidget> menu = QApplication::activePopupWidget();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));

            if (how == QLatin1String("Escape"))
                testing_support::chordThroughWindowSystem(&window, Qt::Key_Escape);
            else if (how == QLatin1String("Alt+Left"))
                testing_support::chordThroughWindowSystem(&window, Qt::Key_Left, Qt::AltModifier);
            else
                testing_support::clickInWindow(menu, QPoint(-1, -1), Qt::BackButton);
            EXPECT_TRUE(testing_support::waitUntil([&] { return !menu || !menu->isVisible(); }));
            QCoreApplication::processEvents();
            EXPECT_EQ(window.topName(), QStringLiteral("/detail"));

            sendBack(window.handle(), how);
            EXPECT_EQ(window.topName(), QStringLiteral("/"));
        }
}

// A key held down sends its press again and again while it is down; only
// the first goes back, from a panel as from a page.
TEST(BackNavigationTest, AHeldBackKeyGoesBackOneStep)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                              {Qt::Key_Left, Qt::AltModifier}};
    for (const auto &[key, modifiers] : keys)
        for (const bool panelOpen : {true, false}) {
            SCOPED_TRACE(std::string(key == Qt::Key_Escape ? "Escape" : "Alt+Left")
                         + (panelOpen ? " over a panel" : " over the page"));
            BackWindow window;
            window.pushAndSettle(QStringLiteral("/detail"));
            window.panel->setVisible(panelOpen);
            const QPointer<QLabel> panel = window.panel; // goes with its page
            QTest::simulateEvent(window.handle(), true, key, modifiers, QString(), false);
            for (int repeat = 0; repeat < 5; ++repeat)
                QTest::simulateEvent(window.handle(), true, key, modifiers, QString(), true);
            QTest::simulateEvent(window.handle(), false, key, modifiers, QString(), false);
            QCoreApplication::processEvents();

            EXPECT_FALSE(panel && panel->isVisible());
            EXPECT_EQ(window.topName(), panelOpen ? QStringLiteral("/detail") : QStringLiteral("/"));
        }
}

// Two panels open: the one opened last closes first, whichever the page built first.
TEST(BackNavigationTest, ThePanelShownLastClosesFirst)
{
    BackWindow window;
    window.pushAndSettle(QStringLiteral("/detail"));
    for (const bool builtFirstOpensLast : {true, false}) {
        SCOPED_TRACE(builtFirstOpensLast ? "the panel built first opens last" : "the panel built last opens last");
        QLabel *openedFirst = builtFirstOpensLast ? window.laterPanel : window.panel;
        QLabel *openedLast = builtFirstOpensLast ? window.panel : window.laterPanel;
        openedFirst->show();
        openedLast->show();
        sendBack(window.handle(), QStringLiteral("Escape"));
        EXPECT_FALSE(openedLast->isVisible());
        EXPECT_TRUE(openedFirst->isVisible());
        sendBack(window.handle(), QStringLiteral("Escape"));
        EXPECT_FALSE(openedFirst->isVisible());
    }
    EXPECT_EQ(window.topName(), QStringLiteral("/detail"));
}

// A window behind another one still takes the back inputs sent to it (the
// pointer over it, the keys where the window system sends them): its page
// goes back one step, whether a field of it was focused before it lost the
// front or not, and the window in front keeps the focus, in its own field.
TEST(BackNavigationTest, EveryBackInputGoesBackInAWindowThatIsNotActive)
{
    for (const QString &how : backInputs)
        for (const bool fieldFocusedBefore : {false, true}) {
            SCOPED_TRACE(how.toStdString() + (fieldFocusedBefore ? " after a field had the focus" : ""));
            BackWindow window;
            window.pushAndSettle(QStringLiteral("/detail"));
            if (fieldFocusedBefore) {
                window.field->setFocus();
                ASSERT_TRUE(window.field->hasFocus());
            }
            QWidget front;
            auto *frontField = new QLineEdit(&front);
            front.resize(200, 40);
            front.show();
            front.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
            frontField->setFocus();
            ASSERT_TRUE(frontField->hasFocus());
            ASSERT_FALSE(window.isActiveWindow());

            sendBack(window.handle(), how);
            EXPECT_EQ(window.topName(), QStringLiteral("/"));
            EXPECT_TRUE(frontField->hasFocus());
        }
}

// A dialog over a page is the layer the back inputs close: the dialog goes,
// cancelled, and the page beneath stays.
TEST(BackNavigationTest, EveryBackInputCancelsAnOpenDialogAndThePageStays)
{
    for (const QString &how : backInputs) {
        SCOPED_TRACE(how.toStdString());
        BackWindow window;
        window.pushAndSettle(QStringLiteral("/detail"));
        QDialog dialog(&window);
        dialog.resize(400, 400);
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

        sendBack(dialog.windowHandle(), how);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(window.topName(), QStringLiteral("/detail"));
    }
}

} // namespace
