#pragma once

#include <QColor>
#include <QWidget>

// A message bubble's box: one colour, each corner with its own radius.
// Painted, where a style sheet would make every bubble of a scrolling list
// polish its own style. Colour and corners can change when a recycled row is
// bound to another message.
class RoundedBubbleBox : public QWidget {
public:
    struct Radii {
        int topLeft, topRight, bottomLeft, bottomRight;
        bool operator==(const Radii &) const = default;
    };

    RoundedBubbleBox(QColor colour, Radii radii, QWidget *parent = nullptr);

    void setLook(const QColor &colour, Radii radii);
    QColor colour() const { return _colour; }
    Radii radii() const { return _radii; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _colour;
    Radii _radii;
};
