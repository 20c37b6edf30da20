#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// Shows one SVG asset at a fixed size in a tint colour.
class SvgIconView : public QWidget {
    Q_OBJECT
public:
    SvgIconView(const QString &asset, QSize size, const QColor &tint = {}, QWidget *parent = nullptr);
    // Tinted in a colour of the look (`&AppColors::textSecondary`), and again
    // after every change of the look.
    SvgIconView(const QString &asset, QSize size, std::function<QColor()> lookTint, QWidget *parent = nullptr);

    void setAsset(const QString &asset);
    void setTint(const QColor &tint);
    QString asset() const { return _asset; }
    QColor tint() const { return _tint; }

    QSize sizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _asset;
    QSize _size;
    QColor _tint;
};
