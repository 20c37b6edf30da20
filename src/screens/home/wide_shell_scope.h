#pragma once

#include <QPointer>
#include <QWidget>

// Tells every page below it whether the wide layout is in force. Pages look
// up the nearest scope above them and follow its wideChanged signal.
class WideShellScope : public QWidget {
    Q_OBJECT
public:
    explicit WideShellScope(QWidget *child, QWidget *parent = nullptr);

    bool isWide() const { return _isWide; }
    void setWide(bool wide);
    QWidget *child() const { return _child; }

    // The nearest scope above the widget, or null.
    static WideShellScope *of(const QWidget *widget);
    // False when there is no scope above the widget.
    static bool isWideOf(const QWidget *widget);

Q_SIGNALS:
    // Only on a real change of the flag.
    void wideChanged(bool wide);

private:
    QPointer<QWidget> _child;
    bool _isWide = false;
};
