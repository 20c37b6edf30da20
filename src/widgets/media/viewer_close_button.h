#pragma once

#include <QAbstractButton>

// The close button of the full-screen viewers: a 36 x 36 circle of black at
// 45 % opacity with a white close mark of 22 pixels; the whole square takes
// clicks.
class ViewerCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ViewerCloseButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
