/*
 * Fades widgets in through a temporary opacity effect, driven by an animation that is named and
 * owned by the widget, which is how running fades are found again.
 */
#include "platform/ui/motion/fade_in.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace {

const QString fadeName = QStringLiteral("fadeIn");

bool insideAnEffect(const QWidget *widget)
{
    for (const QWidget *above = widget->parentWidget(); above; above = above->parentWidget())
        if (above->graphicsEffect())
            return true;
    return false;
}

} // namespace

void fadeIn(QWidget *widget, int durationMs)
{
    if (insideAnEffect(widget))
        return;
    auto *effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setObjectName(fadeName);
    animation->setDuration(durationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Clearing the effect also deletes it, as the widget owns it.
    QObject::connect(animation, &QAbstractAnimation::finished, widget,
                     [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void endFadesWithin(QWidget *container)
{
    // Jumping to the end finishes the animation, which runs the handler that removes the effect.
    // The search is recursive and the animation is the faded widget's child, so a fade of the
    // container itself ends too.
    for (QPropertyAnimation *fade : container->findChildren<QPropertyAnimation *>(fadeName))
        fade->setCurrentTime(fade->duration());
}
