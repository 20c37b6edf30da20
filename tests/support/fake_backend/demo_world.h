#pragma once

#include <memory>

class DemoFaultSwitch;
class FakeBackend;
class RealtimeRoutes;

// The backend a demo run meets: every route group's default answers with the
// demo data over them, and a real-time channel that acknowledges sends,
// answers syncs, answers in the demo chats and brings the demo's live notices.
// Lives as long as the backend it serves, or shorter. With the fault switch, a
// developer can make it lose answers and pushes while a client runs (see DemoFaultSwitch).
class DemoWorld {
public:
    enum class Faults { none, switchable };

    explicit DemoWorld(FakeBackend &backend, Faults faults = Faults::none);
    ~DemoWorld();
    DemoWorld(const DemoWorld &) = delete;
    DemoWorld &operator=(const DemoWorld &) = delete;

private:
    std::unique_ptr<RealtimeRoutes> _realtime;
    std::unique_ptr<DemoFaultSwitch> _faultSwitch; // after the routes it uses, gone before them
};
