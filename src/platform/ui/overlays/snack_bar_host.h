#pragma once

#include "platform/async/clock.h"
#include "platform/navigation/snack_bar_request.h"

#include <QObject>
#include <QPointer>

#include "platform/ui/overlays/snack_bar.h"
class QWidget;

// Shows the snack bars of one window: one at a time, a new one replaces the
// one on screen, each leaves after its duration on the host's clock.
class SnackBarHost : public QObject {
    Q_OBJECT
public:
    SnackBarHost(QWidget *window, Clock &clock);
    ~SnackBarHost() override;

    void show(const SnackBarRequest &request);
    void dismiss();
    SnackBar *current() const { return _current; }

    // The host of the widget's window, or of the modal dialog open over it;
    // made with the system clock on first use.
    static SnackBarHost &of(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *_window;
    Clock &_clock;
    QPointer<SnackBar> _current;
    TimerHandle _expiry;
};
