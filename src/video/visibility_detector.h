#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

// Reports the share (0 to 1) of a widget that its window shows, the widget
// clipped by each of its ancestors, whenever moving, resizing, showing or
// hiding anything between it and its window changes that share (scrolling a
// list moves the rows). Changes are gathered and reported once per turn of
// the event loop; the first report follows the first check.
class VisibilityDetector : public QObject {
    Q_OBJECT
public:
    VisibilityDetector(QString key, QWidget *target);

    const QString &key() const { return _key; }
    double visibleFraction() const { return _fraction; }

    // The visible share of `widget` now: 0 when it is hidden or has no area.
    static double visibleFractionOf(const QWidget *widget);

Q_SIGNALS:
    void visibilityChanged(double visibleFraction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watchAncestors();
    void _check();

    QString _key;
    QPointer<QWidget> _target;
    QList<QPointer<QWidget>> _watched;
    QTimer _pending;
    double _fraction = -1;
};
