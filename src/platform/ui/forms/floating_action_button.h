#pragma once

#include <QAbstractButton>
#include <QColor>

// A round raised button with a white icon, floating over a page. It can be
// faded as a whole (a graphics effect would drop its shadow).
class FloatingActionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 56;
    static constexpr int shadowMargin = 6;

    FloatingActionButton(const QString &iconAsset, const QColor &color, int iconSize, QWidget *parent = nullptr);

    void setOpacity(double opacity);
    double opacity() const { return _opacity; }
    QString iconAsset() const { return _iconAsset; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _iconAsset;
    QColor _color;
    int _iconSize;
    double _opacity = 1.0;
};
