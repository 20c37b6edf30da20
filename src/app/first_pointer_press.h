#pragma once

#include <QObject>

#include <functional>

// Runs an action at the first pointer press anywhere in the application,
// then stops watching.
class FirstPointerPress : public QObject {
    Q_OBJECT
public:
    explicit FirstPointerPress(std::function<void()> action, QObject *parent = nullptr);
    ~FirstPointerPress() override;

    bool hasFired() const { return _fired; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> _action;
    bool _fired = false;
};
