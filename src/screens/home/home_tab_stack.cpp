#include "screens/home/home_tab_stack.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

HomeTabStack::HomeTabStack(QWidget *parent)
    : QWidget(parent), _animation(new QVariantAnimation(this)), _inputShield(new QWidget(this))
{
    _inputShield->hide();
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(int(switchDuration.count()));
    connect(_animation, &QVariantAnimation::valueChanged, this, &HomeTabStack::placeLayers);
    connect(_animation, &QVariantAnimation::finished, this, &HomeTabStack::placeLayers);
}

void HomeTabStack::setTab(int index, QWidget *view)
{
    if (index < 0 || index >= layerCount || _layers[index] || !view)
        return;
    view->setParent(this);
    _layers[index] = view;
    placeLayers();
}

QWidget *HomeTabStack::tab(int index) const
{
    return index >= 0 && index < layerCount ? _layers[index].data() : nullptr;
}

void HomeTabStack::setAnimated(bool animated)
{
    _animated = animated;
    if (!animated)
        _animation->stop();
    placeLayers();
}

void HomeTabStack::setActiveIndex(int index)
{
    if (index < 0 || index >= layerCount || index == _activeIndex)
        return;
    _previousIndex = _activeIndex;
    _direction = index < _activeIndex ? -1 : 1;
    _activeIndex = index;
    _animation->stop();
    if (_animated)
        _animation->start();
    placeLayers();
}

bool HomeTabStack::isTransitionRunning() const
{
    return _animated && _previousIndex >= 0 && _animation->state() == QAbstractAnimation::Running;
}

bool HomeTabStack::takesInput() const
{
    return !_inputShield->isVisibleTo(this);
}

double HomeTabStack::progress() const
{
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_animation->currentValue().toDouble());
}

double HomeTabStack::layerOpacity(int index) const
{
    if (isTransitionRunning())
        return index == _activeIndex ? progress() : index == _previousIndex ? 1.0 - progress() : 0.0;
    return index == _activeIndex ? 1.0 : 0.0;
}

int HomeTabStack::layerShift(int index) const
{
    if (!isTransitionRunning())
        return 0;
    if (index == _activeIndex)
        return qRound(_direction * 0.12 * (1.0 - progress()) * width());
    if (index == _previousIndex)
        return qRound(-_direction * 0.06 * progress() * width());
    return 0;
}

void HomeTabStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

void HomeTabStack::placeLayers()
{
    const bool running = isTransitionRunning();
    for (int i = 0; i < layerCount; ++i) {
        const bool visible = i == _activeIndex || (running && i == _previousIndex);
        placeLayer(i, visible, layerOpacity(i), layerShift(i));
    }
    // The outgoing tab is drawn below the incoming one.
    if (_layers[_activeIndex])
        _layers[_activeIndex]->raise();
    // Neither tab takes input while they move.
    _inputShield->setGeometry(rect());
    _inputShield->setVisible(running);
    _inputShield->raise();
}

void HomeTabStack::placeLayer(int index, bool visible, double opacity, int shift)
{
    QWidget *layer = _layers[index];
    if (!layer)
        return;
    // Hidden layers are neither laid out nor painted, and their own animations stop.
    layer->setVisible(visible);
    if (!visible)
        return;
    layer->setGeometry(rect().translated(shift, 0));
    if (opacity >= 1.0) {
        layer->setGraphicsEffect(nullptr);
        return;
    }
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(layer->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(layer);
        layer->setGraphicsEffect(fade);
    }
    fade->setOpacity(opacity);
}
