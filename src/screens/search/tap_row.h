#pragma once

#include <QWidget>

#include <functional>

// A row of a discovery list that runs its tap action on a left click inside
// it (buttons in the row take their own clicks). The row keeps the press, so
// that nothing behind it (a surface that drops the search field's focus)
// reacts to it. Recycled rows set a new action.
class TapRow : public QWidget {
    Q_OBJECT
public:
    explicit TapRow(QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void tap();
    // Drawn with a tinted background: the keyboard's current choice.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> _onTap;
    bool _highlighted = false;
};
