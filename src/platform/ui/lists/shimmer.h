#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A loading placeholder area: every ShimmerShape inside it is painted with
// one light band sweeping from left to right across the whole area, so the
// placeholders of all rows shimmer together.
class Shimmer : public QWidget {
    Q_OBJECT
public:
    static constexpr int periodMs = 1500;

    explicit Shimmer(QWidget *parent = nullptr);

    void setColors(const QColor &base, const QColor &highlight);
    QColor base() const { return _base; }
    QColor highlight() const { return _highlight; }
    // Where the band is, 0 (left of the area) to 1 (right of it).
    double phase() const { return _phase; }
    void setPhase(double phase);
    bool isAnimating() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor _base{0xE8, 0xEC, 0xEE};
    QColor _highlight{0xF9, 0xFA, 0xFB};
    double _phase = 0;
    QVariantAnimation *_sweep;
};

// One placeholder: a bar with rounded corners or a circle. Outside a Shimmer
// it shows the neutral placeholder grey.
class ShimmerShape : public QWidget {
    Q_OBJECT
public:
    enum class Form { Bar, Circle };

    // A width of 0 takes all the width the layout gives.
    ShimmerShape(Form form, int width, int height, QWidget *parent = nullptr, int radius = 6);

    QSize sizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QBrush brush() const;

    Form _form;
    QSize _size;
    int _radius;
};
