/*
 * Assembles the demo backend in a fixed order: data routes first, then the real-time object that
 * the chat, conversation list, notices and optional fault switch all take by reference.
 */
#include "support/fake_backend/demo_world.h"

#include "support/fake_backend/demo_chat.h"
#include "support/fake_backend/demo_community_chat.h"
#include "support/fake_backend/demo_conversation_list.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/demo_fault_switch.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"

DemoWorld::DemoWorld(FakeBackend &backend, Faults faults)
{
    DemoData::installWithEveryRoute(backend);
    _realtime = std::make_unique<RealtimeRoutes>(backend.webSocket());
    connectDemoChat(backend, *_realtime);
    DemoConversationList::connect(*_realtime);
    DemoData::startLiveNotices(backend, *_realtime);
    if (faults == Faults::switchable)
        _faultSwitch = std::make_unique<DemoFaultSwitch>(backend, *_realtime, DemoCommunityChat::sendPaths());
}

// Defined here because destroying the unique_ptr members needs the complete types, which the
// header only forward-declares.
DemoWorld::~DemoWorld() = default;
