#pragma once

#include <QObject>

class QAbstractScrollArea;
class QWheelEvent;

// The mouse wheel as the desktop expects it where a phone's layout leaves it
// nothing to do. Turned over a row that scrolls only sideways (a row of chips),
// the wheel moves that row sideways until it reaches its end, then the page
// beneath takes the turn. Turned in the margins beside a view's narrower
// content (a timeline capped to a phone's width), it scrolls that content.
// Installed once on the application; UI thread only.
class WheelScrolling : public QObject {
    Q_OBJECT
public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    static bool scrollSideways(QAbstractScrollArea *area, QWheelEvent *wheel);
    static bool scrollBesideContent(QAbstractScrollArea *area, QWheelEvent *wheel);
};
