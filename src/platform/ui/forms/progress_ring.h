#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

// A circular progress indicator: a spinning arc while the amount is unknown,
// a filled share of the circle once a value between 0 and 1 is set.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget *parent = nullptr, int diameter = 28, int strokeWidth = 3);

    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }
    void setColor(const QColor &color);
    bool isSpinning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateSpin();

    int _diameter;
    int _strokeWidth;
    QColor _color;
    std::optional<double> _value;
    QVariantAnimation *_spin;
};
