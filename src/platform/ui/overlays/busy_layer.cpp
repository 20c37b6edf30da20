/*
 * Builds the layer as a plain widget tree owned by `parent`, with equal stretches above and below
 * that keep the spinner and its optional text centred; sizing, showing and removing it is left to
 * the caller.
 */
#include "platform/ui/overlays/busy_layer.h"

#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/text/plain_label.h"

#include <QVBoxLayout>

QWidget *buildBusyLayer(const QString &text, int cornerRadius, QWidget *parent)
{
    auto *layer = new QWidget(parent);
    layer->setObjectName(QStringLiteral("pictureBusy"));
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the dark fill and the rounding on the layer itself; an unscoped rule
    // would also reach the label inside.
    layer->setStyleSheet(
        QStringLiteral("#pictureBusy { background: rgba(0, 0, 0, 110); border-radius: %1px; }").arg(cornerRadius));
    auto *column = new QVBoxLayout(layer);
    column->addStretch(1);
    auto *spinner = new ProgressRing(layer, 24, 2);
    spinner->setColor(Qt::white);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    if (!text.isEmpty()) {
        auto *label = new PlainLabel(text, layer);
        setFontStyle(label, 13);
        setTextColor(label, Qt::white);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return layer;
}
