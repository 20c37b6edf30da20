#pragma once

#include <QWidget>

class QVariantAnimation;

// The bar at the top of a home tab. It slides up out of the way while the
// user scrolls down through the tab's list and slides back when the bars come
// back; its content is whatever layout the tab gives it.
class CollapsingTabHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int fullHeight = 56;
    static constexpr int slideMs = 250;

    explicit CollapsingTabHeader(QWidget *parent = nullptr);

    // Slides to its full height, or to nothing; does nothing when it is
    // already there or on its way there.
    void slide(bool shown);

private:
    QVariantAnimation *_motion;
};
