#pragma once

#include <QString>

#include <functional>
#include <memory>

#include <qcorotask.h>

// One run at a time of an action a button starts (a request, or a page it
// opens and waits for): a press while the last run is still going does
// nothing, so a double click acts once. The run is started detached and
// outlives its owner safely; its end (also by an exception) frees the next
// press. UI thread only.
class SingleRun {
public:
    bool isRunning() const { return *_running; }
    // Starts `action` unless a run is going; `what` names it in the log.
    void start(const std::function<QCoro::Task<>()> &action, const QString &what);

private:
    std::shared_ptr<bool> _running = std::make_shared<bool>(false);
};
