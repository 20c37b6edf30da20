#pragma once

#include <QWidget>

// A one-pixel line in the theme's divider colour across the width, starting
// `indent` pixels from the left, with `gap` pixels of space above and below.
class ThinDivider : public QWidget {
    Q_OBJECT
public:
    explicit ThinDivider(int indent = 0, int gap = 0, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {0, 1 + 2 * _gap}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _indent;
    int _gap;
};
