#pragma once

#include <QWidget>

#include <functional>

// A row of a discovery list that runs its tap action on a left click inside
// it (buttons in the row take their own clicks). Recycled rows set a new action.
class TapRow : public QWidget {
    Q_OBJECT
public:
    explicit TapRow(QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};
