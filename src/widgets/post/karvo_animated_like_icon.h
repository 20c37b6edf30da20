#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A heart: filled in the liked colour when liked, outlined in the unliked
// colour when not. Turning from not liked to liked plays a 320 ms pulse
// (1.0 -> 0.72 -> 1.28 -> 1.0); unliking switches at once.
class KarvoAnimatedLikeIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int pulseMs = 320;
    static constexpr double peakScale = 1.28;

    KarvoAnimatedLikeIcon(bool isLiked, int size, const QColor &likedColor, const QColor &unlikedColor,
                          QWidget *parent = nullptr);

    void setLiked(bool isLiked);
    void setUnlikedColor(const QColor &color);
    bool isLiked() const { return _liked; }
    QColor unlikedColor() const { return _unlikedColor; }
    // The drawn size as a factor of `size`; 1.0 at rest.
    double scale() const { return _scale; }
    // The pulse's scale at a share (0 to 1) of its run.
    static double pulseScale(double progress);
    QVariantAnimation *pulse() const { return _pulse; }

    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _liked;
    int _size;
    QColor _likedColor;
    QColor _unlikedColor;
    double _scale = 1.0;
    QVariantAnimation *_pulse;
};
