#pragma once

#include "platform/ui/navigation/navigator.h"
#include "routes/route_generator.h"
#include "services/api/api_client.h"
#include "services/api/request_manager.h"
#include "support/fake_backend/wait_until.h"
#include "support/recording_pages.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QVariantAnimation>

// A window whose navigator starts on `root`, a page the test fills; viewers
// opened from inside it are pushed on this navigator, and named routes lead
// to recording pages of the real route table. Transitions are run to their
// end on request instead of in real time.
class ViewerHarness {
public:
    explicit ViewerHarness(QSize size = {400, 800})
        : generator(pages, [] { return true; }), navigator(generator.factory())
    {
        navigator.resize(size);
        navigator.push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/")}, [this] { return root; }));
        navigator.show();
        QCoreApplication::processEvents();
    }

    // Ends the running page transition, if any, and lets pending work run.
    void settle()
    {
        while (QVariantAnimation *transition = navigator.runningTransition())
            transition->setCurrentTime(transition->duration());
        QCoreApplication::processEvents();
    }

    template<typename Page>
    Page *top()
    {
        settle();
        return qobject_cast<Page *>(navigator.currentPage());
    }

    RecordingPages pages;
    RouteGenerator generator;
    Navigator navigator;
    QWidget *root = new QWidget;
};

// Lets the API requests a viewer started (views, likes, comments) end before
// the client they run on is torn down.
inline bool waitForApiIdle()
{
    return testing_support::waitUntil(
        [] { return ApiClient::requestManager().running() == 0 && ApiClient::requestManager().queued() == 0; });
}
