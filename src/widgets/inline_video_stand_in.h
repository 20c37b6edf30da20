#pragma once

#include <QWidget>

// Stands in for the inline video player until it lands: a 16:9 dark box with
// a play mark; the video itself is not loaded.
class InlineVideoStandIn : public QWidget {
    Q_OBJECT
public:
    explicit InlineVideoStandIn(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
