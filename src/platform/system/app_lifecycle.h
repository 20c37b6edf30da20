#pragma once

#include <QObject>

// Where the application stands in its life, as the shell reacts to it:
// resumed is the foreground; every other state counts as background.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The application's lifecycle state, from the GUI application's state and
// its shutdown. Desktops report "inactive" whenever no window of the client
// has the focus.
class AppLifecycle : public QObject {
    Q_OBJECT

public:
    // Starts from the GUI application's current state (resumed when there is
    // no GUI application) and follows it.
    explicit AppLifecycle(QObject *parent = nullptr);

    AppLifecycleState state() const { return _state; }
    bool isForeground() const { return _state == AppLifecycleState::resumed; }

    // The GUI application's state; public so that tests can move it.
    void applyApplicationState(Qt::ApplicationState state);
    // Entering detached is final: nothing is reported after it.
    void applyState(AppLifecycleState state);

Q_SIGNALS:
    // Only on a change of state().
    void stateChanged(AppLifecycleState state);

private:
    AppLifecycleState _state = AppLifecycleState::resumed;
};
