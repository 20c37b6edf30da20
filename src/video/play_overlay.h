#pragma once

#include <QWidget>

#include <functional>

// A round dark button with a white play mark, centred over a video; a tap
// anywhere on the circle calls the action. Transparent around the circle.
class PlayOverlay : public QWidget {
    Q_OBJECT
public:
    explicit PlayOverlay(std::function<void()> onTap, int diameter = 56, int iconSize = 32, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    int _diameter;
    int _iconSize;
};
