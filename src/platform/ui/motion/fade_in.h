#pragma once

class QWidget;

// Fades a widget in from transparent over the given time. The opacity effect
// goes when the animation ends, so the widget paints directly afterwards.
void fadeIn(QWidget *widget, int durationMs);
