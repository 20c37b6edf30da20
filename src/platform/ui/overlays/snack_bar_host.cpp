/*
 * Keeps at most one notice on a window. Showing a notice first clears the previous one, then
 * places the new one and starts a timer that ends in the same dismissal. An event filter on the
 * window repeats the placement when its size changes, and the static lookup finds a window's host
 * by its object name or creates one.
 */
#include "platform/ui/overlays/snack_bar_host.h"

#include "platform/ui/overlays/snack_bar.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {
constexpr int margin = 16;
constexpr int maxWidth = 560;
} // namespace

SnackBarHost::SnackBarHost(QWidget *window, Clock &clock) : QObject(window), _window(window), _clock(clock)
{
    setObjectName(QStringLiteral("snackBarHost"));
    window->installEventFilter(this);
}

SnackBarHost::~SnackBarHost()
{
    _expiry.cancel();
}

void SnackBarHost::show(const SnackBarRequest &request)
{
    // Also cancels the previous notice's timer, which would otherwise close the new notice early.
    dismiss();
    _current = new SnackBar(request, _window);
    place();
    _current->show();
    _current->raise();
    _expiry = _clock.singleShot(request.duration, this, [this] { dismiss(); });
}

void SnackBarHost::dismiss()
{
    _expiry.cancel();
    if (_current) {
        _current->hide();
        // Deletion waits for the event loop, so the pointer is cleared by hand below.
        _current->deleteLater();
        _current = nullptr;
    }
}

SnackBarHost &SnackBarHost::of(QWidget *widget)
{
    QWidget *window = widget->window();
    // A modal dialog covers its window and takes the user's eyes: the notice goes on top of it.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        window = modal;
    // The name must match the one set in the constructor, or each call would add another host.
    if (auto *host = window->findChild<SnackBarHost *>(QStringLiteral("snackBarHost"), Qt::FindDirectChildrenOnly))
        return *host;
    return *new SnackBarHost(window, Clock::system());
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Resize && _current)
        place();
    return QObject::eventFilter(watched, event);
}

// Floating above the bottom edge, centred, never wider than a comfortable line.
void SnackBarHost::place()
{
    // A window 400 wide gives 368; one 1000 wide gives 560, placed at x = 220.
    const int width = qMin(_window->width() - 2 * margin, maxWidth);
    const int height =
        _current->heightForWidth(width) > 0 ? _current->heightForWidth(width) : _current->sizeHint().height();
    _current->setGeometry((_window->width() - width) / 2, _window->height() - height - margin, width, height);
}
