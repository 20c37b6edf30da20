/*
 * Paints the black page, closes it through the navigator, and calls the subclass's layoutContent
 * on each resize and focusContent on each show.
 */
#include "widgets/media/full_screen_viewer.h"

#include "platform/ui/navigation/navigator.h"
#include "widgets/media/viewer_close_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

FullScreenViewer::FullScreenViewer(QWidget *parent) : QWidget(parent), _close(new ViewerCloseButton(this))
{
    // Qt no longer erases the background, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(_close, &QAbstractButton::clicked, this, &FullScreenViewer::closeViewer);
}

void FullScreenViewer::closeViewer()
{
    Navigator *navigator = Navigator::of(this);
    // Keeps a repeated close, or one with another page on top, from popping the wrong route.
    if (navigator && navigator->currentPage() == this)
        navigator->pop();
}

void FullScreenViewer::closeSoon()
{
    QTimer::singleShot(0, this, [self = QPointer<FullScreenViewer>(this)] {
        if (self)
            self->closeViewer();
    });
}

void FullScreenViewer::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void FullScreenViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeViewer();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullScreenViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    focusContent();
}

void FullScreenViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
    _close->move(margin, margin);
    // Comes after layoutContent, which may raise the subclass's own widgets over the button.
    _close->raise();
}
