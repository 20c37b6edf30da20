#pragma once

#include <QAbstractButton>
#include <QColor>

class ProgressRing;

// A small outlined pill for an action on a list row: 30 high, a 1.2 border
// and the label in its colour. While loading it shows a small spinner in
// place of the label and ignores presses.
class PillActionButton : public QAbstractButton {
    Q_OBJECT
public:
    PillActionButton(const QString &label, const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    void setLoading(bool loading);
    bool isLoading() const { return _loading; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    bool _loading = false;
    ProgressRing *_spinner;
};
