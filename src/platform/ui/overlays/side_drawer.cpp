/*
 * Lays a left-edge panel over a dimmed window and only hides it on closing, so the content keeps
 * its state between openings. A click beside the panel, Escape and answerBack() all end in
 * dismiss(), which announces the closing.
 */
#include "platform/ui/overlays/side_drawer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

SideDrawer::SideDrawer(QWidget *anchor, QWidget *content, int panelWidth)
    : WindowOverlay(anchor->window()), _panel(new QWidget(this)), _panelWidth(panelWidth)
{
    setObjectName(QStringLiteral("sideDrawer"));
    setFocusPolicy(Qt::StrongFocus);
    _panel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(_panel);
    layout->addWidget(content);
    hide();
}

void SideDrawer::open()
{
    show();
    raise();
    setFocus();
}

void SideDrawer::dismiss()
{
    // Asks whether the drawer itself was hidden, not whether it can be seen, so it still closes
    // while its window is not shown. A repeated call emits nothing.
    if (isHidden())
        return;
    hide();
    Q_EMIT dismissed();
}

void SideDrawer::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 100));
}

void SideDrawer::resizeEvent(QResizeEvent *event)
{
    WindowOverlay::resizeEvent(event);
    // A narrow window limits the panel: at the default 304, a window 280 wide gets a panel of 280
    // and no dimmed strip to click.
    _panel->setGeometry(0, 0, qMin(_panelWidth, width()), height());
}

void SideDrawer::mousePressEvent(QMouseEvent *event)
{
    if (!_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void SideDrawer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        WindowOverlay::keyPressEvent(event);
}
