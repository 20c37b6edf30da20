#include "platform/ui/overlays/bottom_sheet.h"

#include "platform/ui/theme/theme_follower.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The pointer's height on the screen; only for mouse presses, moves and releases.
double pointerY(QEvent *event)
{
    return static_cast<QMouseEvent *>(event)->globalPosition().y();
}

constexpr int handleAreaHeight = 24;

// The rounded-top panel the content sits in, painted in its palette's window
// colour: the look's page background, or the sheet's own colour of the look.
class SheetPanel : public QWidget {
public:
    SheetPanel(const std::function<QColor()> &background, int radius, QWidget *parent)
        : QWidget(parent), _radius(radius)
    {
        if (background)
            followTheme(this, [this, background] {
                QPalette colours = palette();
                colours.setColor(QPalette::Window, background());
                setPalette(colours);
            });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, _radius), _radius, _radius);
        painter.fillPath(path, palette().color(QPalette::Window));
    }

private:
    int _radius;
};

// The short grey bar at the top edge that invites a drag.
class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget *parent) : QWidget(parent) { setFixedHeight(handleAreaHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Midlight));
        const QRectF bar((width() - 36) / 2.0, 10, 36, 4);
        painter.drawRoundedRect(bar, 2, 2);
    }
};

} // namespace

BottomSheet::BottomSheet(QWidget *anchor, QWidget *content, const BottomSheetOptions &options)
    : WindowOverlay(anchor->window()), _options(options),
      _panel(new SheetPanel(options.background, options.cornerRadius, this)),
      _heightFraction(options.initialHeightFraction.value_or(0.0))
{
    setObjectName(QStringLiteral("bottomSheet"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, options.showHandle ? 0 : options.cornerRadius / 2, 0, 0);
    layout->setSpacing(0);
    if (options.showHandle) {
        _handle = new DragHandle(_panel);
        _handle->installEventFilter(this);
        layout->addWidget(_handle);
    }
    content->setParent(_panel);
    layout->addWidget(content);
    placePanel();
}

QCoro::Task<QVariant> BottomSheet::open(QWidget *anchor, QWidget *content, const BottomSheetOptions &options)
{
    auto *sheet = new BottomSheet(anchor, content, options);
    sheet->_focusBefore = QApplication::focusWidget();
    sheet->show();
    sheet->raise();
    if (content->focusProxy())
        content->setFocus(Qt::OtherFocusReason);
    else
        sheet->setFocus(Qt::OtherFocusReason);
    return sheet->result();
}

BottomSheet *BottomSheet::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<BottomSheet *>(w))
            return sheet;
    return nullptr;
}

// A sheet torn down with its window still answers whoever awaits it.
BottomSheet::~BottomSheet()
{
    _result.complete(QVariant());
}

void BottomSheet::dismiss(const QVariant &result)
{
    if (_result.isCompleted())
        return;
    _result.complete(result);
    hide();
    // Given back as a closing popup gives it: how it got there the first time still holds.
    if (_focusBefore && _focusBefore->isVisible())
        _focusBefore->setFocus(Qt::PopupFocusReason);
    deleteLater();
}

void BottomSheet::answerBack()
{
    if (_options.dismissible)
        dismiss();
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), _options.scrim);
}

void BottomSheet::resizeEvent(QResizeEvent *event)
{
    WindowOverlay::resizeEvent(event);
    placePanel(_dragOffset);
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    if (_options.dismissible && !_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && _options.dismissible)
        dismiss();
    else
        WindowOverlay::keyPressEvent(event);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _handle && _options.draggable
        && (_options.initialHeightFraction ? resizeByDrag(event) : handleDrag(event)))
        return true;
    return WindowOverlay::eventFilter(watched, event);
}

// Dragging the handle moves the panel down; letting go past a third of its
// height closes the sheet, anything less springs it back.
bool BottomSheet::handleDrag(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        _dragStartY = int(pointerY(event));
        return true;
    case QEvent::MouseMove:
        if (_dragStartY < 0)
            return false;
        _dragOffset = qMax(0, int(pointerY(event)) - _dragStartY);
        placePanel(_dragOffset);
        return true;
    case QEvent::MouseButtonRelease:
        return endDrag(_panel->height() / 3);
    default:
        return false;
    }
}

// Dragging the handle of a sheet with a set height makes it taller or
// shorter within its limits; letting go a third of the minimum below it closes it.
bool BottomSheet::resizeByDrag(QEvent *event)
{
    const double windowHeight = qMax(1, height());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        _dragStartY = int(pointerY(event));
        _dragStartFraction = _heightFraction;
        return true;
    case QEvent::MouseMove: {
        if (_dragStartY < 0)
            return false;
        const double wanted = _dragStartFraction - (pointerY(event) - _dragStartY) / windowHeight;
        _heightFraction = qBound(_options.minHeightFraction, wanted, _options.maxHeightFraction);
        _dragOffset = qMax(0, int((_options.minHeightFraction - wanted) * windowHeight));
        placePanel(_dragOffset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        return endDrag(_options.minHeightFraction * windowHeight / 3);
    default:
        return false;
    }
}

// Letting go of the handle: closes the sheet when it was dragged further down
// than the limit, and springs it back otherwise.
bool BottomSheet::endDrag(double dismissBeyond)
{
    if (_dragStartY < 0)
        return false;
    _dragStartY = -1;
    if (_dragOffset > dismissBeyond) {
        dismiss();
    } else {
        _dragOffset = 0;
        placePanel();
    }
    return true;
}

void BottomSheet::placePanel(int dragOffset)
{
    const int width = qMin(this->width(), _options.maxWidth);
    const int maxHeight = int(height() * _options.maxHeightFraction);
    QLayout *layout = _panel->layout();
    const int wanted = _options.initialHeightFraction ? int(height() * _heightFraction)
                       : layout->hasHeightForWidth()  ? layout->heightForWidth(width)
                                                      : layout->sizeHint().height();
    const int panelHeight = qMin(wanted, maxHeight);
    _panel->setGeometry((this->width() - width) / 2, height() - panelHeight + dragOffset, width, panelHeight);
}
