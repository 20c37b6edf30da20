#pragma once

#include <QWidget>

// The seek slider of the video control bars: a thin track, white where it is
// played, with a round thumb and a faint halo around it while pressed. Every
// press and drag reports the value under the pointer (not clamped to the
// range the caller set; the pointer is).
class VideoSlider : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int trackHeight;
        int thumbRadius;
        int haloRadius;
    };

    explicit VideoSlider(Style style, QWidget *parent = nullptr);

    void setRange(double maximum, double value);
    double maximum() const { return _maximum; }
    double value() const { return _value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void moved(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double _valueAt(double x) const;
    double _xOf(double value) const;

    Style _style;
    double _maximum = 1;
    double _value = 0;
    bool _pressed = false;
};
