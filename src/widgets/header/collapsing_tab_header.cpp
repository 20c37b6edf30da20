/*
 * Slides a header open or shut by animating its fixed height.
 */
#include "widgets/header/collapsing_tab_header.h"

#include <QVariantAnimation>

CollapsingTabHeader::CollapsingTabHeader(QWidget *parent) : QWidget(parent), _motion(new QVariantAnimation(this))
{
    setFixedHeight(fullHeight);
    _motion->setDuration(slideMs);
    _motion->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_motion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &height) { setFixedHeight(height.toInt()); });
}

void CollapsingTabHeader::slide(bool shown)
{
    const int target = shown ? fullHeight : 0;
    // The end value alone is not enough: before any slide it is unset and reads as 0, though the
    // header is open.
    if (_motion->endValue().toInt() == target && height() == target)
        return;
    _motion->stop();
    // Starting from the current height lets a slide reverse midway without a jump.
    _motion->setStartValue(height());
    _motion->setEndValue(target);
    _motion->start();
}
