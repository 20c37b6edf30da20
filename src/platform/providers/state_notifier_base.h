#pragma once

#include <QObject>

// The untyped half of a notifier: the change signal and the disposed flag.
// Kept apart from the StateNotifier template because templates cannot carry signals.
class StateNotifierBase : public QObject {
    Q_OBJECT

public:
    // False once disposed; asynchronous work checks it (or a QPointer) after
    // each co_await before it touches the state.
    bool mounted() const { return _mounted; }

    // Called once by the container when the provider is disposed or
    // invalidated. Overrides release their subscriptions, then call this.
    virtual void dispose();

Q_SIGNALS:
    void stateChanged();

protected:
    explicit StateNotifierBase(QObject *parent = nullptr);

    void announceChange();

private:
    bool _mounted = true;
};
