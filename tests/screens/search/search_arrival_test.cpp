#include "platform/providers/provider_container.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/bottom_tab_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "providers/home/home_shell_providers.h"
#include "screens/home/authenticated_shell.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_tab_stack.h"
#include "screens/home/session_fixture.h"
#include "screens/home/shell_route_observer.h"
#include "screens/home/wide_navigation_column.h"
#include "screens/search/search_explore_view.h"
#include "screens/search/search_tab.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/header/karvo_header_search_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::clickThroughWindow;
using testing_support::keyThroughWindow;
using testing_support::typeThroughWindow;
using testing_support::waitUntil;

namespace {

// How the user goes to the search tab from the feed.
enum class Arrival { narrowBarClick, wideColumnClick, wideColumnKeys };

std::string nameOf(Arrival arrival)
{
    switch (arrival) {
    case Arrival::narrowBarClick:
        return "a click on the narrow bar's search tab";
    case Arrival::wideColumnClick:
        return "a click on the wide column's search entry";
    case Arrival::wideColumnKeys:
        return "Tab to the wide column's search entry and Enter";
    }
    return {};
}

// The home shell of the signed-in demo user over the demo world, in a window
// of the size the arrival needs; "/page" is a plain page pushed over home.
class SearchArrivalTest : public ::testing::Test {
protected:
    SearchArrivalTest()
    {
        backend.start();
        DemoData::install(backend);
        ApiClient::resetForTesting(backend.baseUrl());
        ApiClient::setToken(QStringLiteral("demo"));
        container = std::make_unique<ProviderContainer>(session::overrides());
        session::signIn(*container, session::user(1, QStringLiteral("demo"), QStringLiteral("演示用户")));
        navigator = new Navigator([this](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [this, settings]() -> QWidget * {
                if (settings.name == QStringLiteral("/page"))
                    return new QLabel(QStringLiteral("page"));
                return new HomeScreen(*container, dataLayer, {});
            });
        });
        navigator->addObserver(&routes);
        shell = std::make_unique<AuthenticatedShell>(*container, navigator, routes);
        navigator->pushNamed(QStringLiteral("/home"));
    }

    ~SearchArrivalTest() override
    {
        shell.reset();
        container.reset();
        ApiClient::resetForTesting(QString());
    }

    void showAt(QSize size)
    {
        shell->resize(size);
        shell->show();
        shell->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    HomeScreen *home() const { return qobject_cast<HomeScreen *>(navigator->currentPage()); }
    SearchTab *searchTab() const { return home() ? qobject_cast<SearchTab *>(home()->tabStack()->tab(1)) : nullptr; }

    void arrive(Arrival arrival)
    {
        if (arrival == Arrival::narrowBarClick) {
            clickThroughWindow(home()->bottomBar()->icon(1));
        } else if (arrival == Arrival::wideColumnClick) {
            clickThroughWindow(shell->column()->tabEntry(1));
        } else {
            QPushButton *entry = shell->column()->tabEntry(1);
            for (int i = 0; i < 40 && !entry->hasFocus(); ++i)
                keyThroughWindow(shell.get(), Qt::Key_Tab);
            ASSERT_TRUE(entry->hasFocus());
            keyThroughWindow(shell.get(), Qt::Key_Return);
        }
        ASSERT_TRUE(waitUntil([&] { return searchTab() && searchTab()->isVisible(); }));
        settle();
    }

    // From the feed, in a window of the size the arrival needs.
    SearchTab *arriveFromFeed(Arrival arrival)
    {
        showAt(arrival == Arrival::narrowBarClick ? QSize(400, 800) : QSize(1280, 800));
        container->readNotifier(currentTabIndexProvider).setState(0);
        settle();
        arrive(arrival);
        return searchTab();
    }

    FakeBackend backend;
    ManualClock clock;
    DataLayer dataLayer{clock};
    std::unique_ptr<ProviderContainer> container;
    ShellRouteObserver routes;
    Navigator *navigator = nullptr;
    std::unique_ptr<AuthenticatedShell> shell;
};

// Whichever way the user comes to the search tab, the first key typed lands
// in its field, while the explore view shows until then; the typed text
// opens the search, and Escape closes it again without losing the text.
TEST_F(SearchArrivalTest, TheSearchTabTakesTheFirstKeyTypedAndShowsTheExploreViewUntilThen)
{
    for (const Arrival arrival : {Arrival::narrowBarClick, Arrival::wideColumnClick, Arrival::wideColumnKeys}) {
        SCOPED_TRACE(nameOf(arrival));
        SearchTab *tab = arriveFromFeed(arrival);
        ASSERT_TRUE(tab);
        QLineEdit *field = tab->searchBar()->field();
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(tab->currentViewKey(), "default");
        EXPECT_TRUE(tab->exploreView()->isVisible()) << "the explore view shows until the user types";
        EXPECT_TRUE(tab->searchBar()->showsAvatar()) << "and the header its avatar";

        typeThroughWindow(shell.get(), QStringLiteral("漫展"));
        EXPECT_EQ(field->text(), "漫展");
        EXPECT_EQ(tab->currentViewKey(), "suggestions");
        EXPECT_FALSE(tab->exploreView()->isVisible());
        EXPECT_FALSE(tab->searchBar()->showsAvatar());

        keyThroughWindow(shell.get(), Qt::Key_Escape);
        EXPECT_EQ(tab->currentViewKey(), "default");
        EXPECT_TRUE(tab->exploreView()->isVisible());
        EXPECT_EQ(field->text(), "漫展") << "Escape keeps the text typed";
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(navigator->depth(), 1);

        typeThroughWindow(shell.get(), QStringLiteral("日"));
        EXPECT_EQ(field->text(), "漫展日");
        EXPECT_EQ(tab->currentViewKey(), "suggestions") << "typing on opens the search again";
        keyThroughWindow(shell.get(), Qt::Key_Escape);
        field->clear();
    }
}

// A page opened over the search tab gives the focus back to its field when
// it closes; a click into the field that already has it opens the recent searches.
TEST_F(SearchArrivalTest, TheFieldTakesTheFocusAgainWhenThePageAboveClosesAndAClickOpensTheSearch)
{
    showAt(QSize(400, 800));
    arrive(Arrival::narrowBarClick);
    SearchTab *tab = searchTab();
    ASSERT_TRUE(tab);
    QLineEdit *field = tab->searchBar()->field();

    navigator->pushNamed(QStringLiteral("/page"));
    ASSERT_TRUE(waitUntil([&] { return !tab->isVisible(); }));
    keyThroughWindow(shell.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1 && tab->isVisible(); }));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(tab->currentViewKey(), "default");

    clickThroughWindow(field);
    EXPECT_EQ(tab->currentViewKey(), "history") << "the click asks for the search";
    EXPECT_TRUE(field->hasFocus());
}

// Tab from the page reaches the search field again once it has left it, and
// Tab from the field goes on into what the tab shows below it. Coming by Tab,
// as by a click, the field opens the recent searches and takes what is typed.
TEST_F(SearchArrivalTest, TabFromThePageReachesTheSearchField)
{
    for (const Arrival arrival : {Arrival::narrowBarClick, Arrival::wideColumnClick}) {
        SCOPED_TRACE(nameOf(arrival));
        SearchTab *tab = arriveFromFeed(arrival);
        ASSERT_TRUE(tab);
        QLineEdit *field = tab->searchBar()->field();
        ASSERT_TRUE(field->hasFocus());
        ASSERT_TRUE(waitUntil([&] { return tab->exploreView()->rowKinds().size() > 2; })) << "the sections came";
        // Until the feed has slid away its controls are in the window's chain too.
        ASSERT_TRUE(waitUntil([&] { return !home()->tabStack()->isTransitionRunning(); }));
        settle();

        keyThroughWindow(shell.get(), Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        EXPECT_TRUE(next && tab->exploreView()->isAncestorOf(next))
            << (next ? next->metaObject()->className() : "nothing");
        for (int i = 0; i < 80 && !field->hasFocus(); ++i)
            keyThroughWindow(shell.get(), Qt::Key_Tab);
        ASSERT_TRUE(field->hasFocus());
        EXPECT_EQ(tab->currentViewKey(), "history");

        typeThroughWindow(shell.get(), QStringLiteral("漫展"));
        EXPECT_EQ(field->text(), "漫展");
        EXPECT_EQ(tab->currentViewKey(), "suggestions");
        keyThroughWindow(shell.get(), Qt::Key_Escape);
        field->clear();
    }
}

} // namespace
