#pragma once

#include <memory>

class FakeBackend;
class RealtimeRoutes;

// The backend a demo run meets: every route group's default answers with the
// demo data over them, and a real-time channel that acknowledges sends,
// answers syncs, answers in the demo chats and brings the demo's live notices.
// Lives as long as the backend it serves, or shorter.
class DemoWorld {
public:
    explicit DemoWorld(FakeBackend &backend);
    ~DemoWorld();
    DemoWorld(const DemoWorld &) = delete;
    DemoWorld &operator=(const DemoWorld &) = delete;

private:
    std::unique_ptr<RealtimeRoutes> _realtime;
};
