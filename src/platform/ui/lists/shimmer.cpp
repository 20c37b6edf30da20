/*
 * Paints placeholder shapes that share one moving light band. An endless animation feeds the phase
 * into the Shimmer, whose repaint also repaints the shapes lying on it. Each shape then finds its
 * enclosing Shimmer, reads phase and colours from it and builds its own slice of the common
 * gradient. Shapes hold no animation state, so they cannot drift apart.
 */
#include "platform/ui/lists/shimmer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

namespace {
const QColor placeholderGrey(0xCC, 0xCC, 0xCC);
constexpr double bandWidth = 0.3; // of the shimmer's width
} // namespace

Shimmer::Shimmer(QWidget *parent) : QWidget(parent), _sweep(new QVariantAnimation(this))
{
    _sweep->setStartValue(0.0);
    _sweep->setEndValue(1.0);
    _sweep->setDuration(periodMs);
    _sweep->setLoopCount(-1);
    connect(_sweep, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPhase(value.toDouble()); });
}

void Shimmer::setColors(const QColor &base, const QColor &highlight)
{
    _base = base;
    _highlight = highlight;
    update();
}

void Shimmer::setPhase(double phase)
{
    _phase = phase;
    update();
}

bool Shimmer::isAnimating() const
{
    return _sweep->state() == QAbstractAnimation::Running;
}

// Sweeping costs a repaint per frame, so it runs only while it can be seen.
void Shimmer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starting a stopped animation begins at its start value, so each showing opens with the band
    // left of the area.
    _sweep->start();
}

void Shimmer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _sweep->stop();
}

ShimmerShape::ShimmerShape(Form form, int width, int height, QWidget *parent, int radius)
    : QWidget(parent), _form(form), _size(width, height), _radius(radius)
{
    // Without a width only the height is fixed, and the expanding policy below lets the layout
    // stretch the bar.
    if (width > 0)
        setFixedSize(width, height);
    else
        setFixedHeight(height);
    setSizePolicy(width > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QBrush ShimmerShape::brush() const
{
    const Shimmer *shimmer = nullptr;
    // Searched on each paint through all ancestors, so a shape may sit deep inside nested layouts
    // or be moved to another parent.
    for (QWidget *w = parentWidget(); w && !shimmer; w = w->parentWidget())
        shimmer = qobject_cast<Shimmer *>(w);
    if (!shimmer)
        return placeholderGrey;
    // The band is laid out in the shimmer's coordinates and mapped into ours.
    const double span = shimmer->width() * (1 + 2 * bandWidth);
    // For a width of 100 the span is 160 and the centre runs from -30 to 130. The band reaches 15
    // to either side, so it is out of sight at both ends and the loop restarts without a visible
    // jump.
    const double centre = -shimmer->width() * bandWidth + span * shimmer->phase();
    const double left = centre - shimmer->width() * bandWidth / 2;
    const double right = centre + shimmer->width() * bandWidth / 2;
    // Subtracting the shape's own x keeps the band continuous across shapes: a band edge at 80 is
    // drawn at 30 in a shape that starts at 50.
    const int shift = mapTo(shimmer, QPoint(0, 0)).x();
    QLinearGradient gradient(left - shift, 0, right - shift, 0);
    gradient.setColorAt(0, shimmer->base());
    gradient.setColorAt(0.5, shimmer->highlight());
    gradient.setColorAt(1, shimmer->base());
    gradient.setSpread(QGradient::PadSpread);
    return gradient;
}

void ShimmerShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush());
    if (_form == Form::Circle)
        painter.drawEllipse(rect());
    else
        painter.drawRoundedRect(rect(), _radius, _radius);
}
