/*
 * Filters a widget's events and sums the rectangles of each paint region, so an area painted twice
 * counts twice: rectangles of 10 by 5 and 4 by 4 add 50 + 16 = 66.
 */
#pragma once

#include <QPaintEvent>
#include <QPointer>
#include <QWidget>

namespace testing_support {

// Adds up the area of a widget's paint events while it lives.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget *widget) : _widget(widget) { widget->installEventFilter(this); }
    ~PaintedArea() override
    {
        // Null when the widget was destroyed first.
        if (_widget)
            _widget->removeEventFilter(this);
    }

    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        // False passes the event on, so the widget still paints.
        return false;
    }

private:
    QPointer<QWidget> _widget;
};

} // namespace testing_support
