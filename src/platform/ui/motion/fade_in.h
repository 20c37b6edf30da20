#pragma once

class QWidget;

// Fades a widget in from transparent over the given time. The opacity effect
// goes when the animation ends, so the widget paints directly afterwards.
// Qt cannot draw an effect inside another (its painters collide): a widget
// inside one that already draws through an effect appears at once instead.
void fadeIn(QWidget *widget, int durationMs);

// Ends every fade running inside `container` (the widgets show fully), for a
// container about to draw through an effect of its own.
void endFadesWithin(QWidget *container);
