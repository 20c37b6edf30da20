#pragma once

#include <QWidget>

#include <functional>

class PlainLabel;
class ProgressRing;
class QPushButton;

// Stands in a result list for a section whose answer has not come (a small
// spinner) or failed (the failure and, where trying again can help, "重试").
// The row keeps one height either way, so what follows it does not move when
// it changes. Recycled rows bind another state.
class SectionStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit SectionStatusRow(QWidget *parent = nullptr);

    void showPending();
    // An empty `retry` shows no button: the same request would fail again.
    void showFailure(const QString &message, std::function<void()> retry);

    bool isPending() const;
    PlainLabel *message() const { return _message; }
    QPushButton *retryButton() const { return _retry; }

private:
    void applyColours();

    ProgressRing *_spinner;
    PlainLabel *_message;
    QPushButton *_retry;
    std::function<void()> _onRetry;
};
