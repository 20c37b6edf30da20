/*
 * Builds the ready-made slide and fade as closures over easing curves.
 */
#include "platform/ui/navigation/page_transition.h"

#include <QEasingCurve>

PageTransition PageTransition::slideFromRight()
{
    return {pageDuration, pageDuration, [](double value, bool opening, QSize area) {
                return QPoint(qRound(slideFraction(value, opening) * area.width()), 0);
            }};
}

double PageTransition::slideFraction(double value, bool opening)
{
    // Fast at first and settling gently on the way in; leaving starts slowly.
    const QEasingCurve curve(opening ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    // Opening at value 0.5, OutCubic gives 0.875, so 0.125 remains: 50 pixels in a navigator 400
    // wide.
    return 1.0 - curve.valueForProgress(value);
}

PageTransition PageTransition::fade()
{
    // The constant offset is needed: the navigator skips the animation of a transition that has
    // none.
    return {pageDuration, pageDuration, [](double, bool, QSize) { return QPoint(0, 0); },
            [](double value, bool) { return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(value); }};
}
