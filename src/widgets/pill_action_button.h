#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class ProgressRing;

// A small outlined pill for an action on a list row: 30 high, a 1.2 border
// and the label in a colour of the look (`&AppColors::accent`), taken again
// after every change of the look. While loading it shows a small spinner in
// place of the label and ignores presses.
class PillActionButton : public QAbstractButton {
    Q_OBJECT
public:
    PillActionButton(const QString &label, std::function<QColor()> lookColour, QWidget *parent = nullptr);

    QColor color() const { return _color; }
    void setLoading(bool loading);
    bool isLoading() const { return _loading; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setColor(const QColor &color);

    QColor _color;
    bool _loading = false;
    ProgressRing *_spinner;
};
