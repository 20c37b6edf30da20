#include "app/after_first_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// Watches the window's surface for its first exposure, then hands over once.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget *window, std::function<void()> then, std::chrono::milliseconds latest)
        : QObject(window), _then(std::move(then))
    {
        if (QWindow *surface = window->windowHandle())
            surface->installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The frame is drawn while this exposure is handled: go on the turn after it.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            QTimer::singleShot(0, this, [this] { fire(); });
        return false;
    }

private:
    void fire()
    {
        if (!_then)
            return;
        std::function<void()> then = std::exchange(_then, nullptr);
        deleteLater();
        then();
    }

    std::function<void()> _then;
};

} // namespace

void afterFirstFrame(QWidget *window, std::function<void()> then, std::chrono::milliseconds latest)
{
    new FirstFrameWatch(window, std::move(then), latest);
}
