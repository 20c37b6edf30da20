#pragma once

#include <QWidget>

class QLabel;

// The picture counter of the full-screen viewers: "3 / 9" in white on a black
// plate at 54 % opacity with rounded ends.
class ViewerCounterPlate : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int pixelSize = 14;
        bool semiBold = true;
        int cornerRadius = 14;
        int paddingX = 14;
        int paddingY = 6;
    };

    explicit ViewerCounterPlate(Style style, QWidget *parent = nullptr);

    // Shows `current` (counted from 1) of `total`.
    void setCount(int current, int total);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style _style;
    QLabel *_label;
};
