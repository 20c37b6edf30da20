#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

// One SVG path (drawn in a 24 x 24 view box) shown at a square size in one
// colour: the path is filled with "currentColor" and the result tinted, so the
// path's own fill never shows. Without a colour the icon follows the theme's
// secondary text colour. Rendered pixmaps are cached per path, size, colour
// and pixel ratio, so a long list of icons renders each shape once.
class KarvoSvgIcon : public QWidget {
    Q_OBJECT
public:
    // The icons of a post's action bar, each one path in a 24 x 24 view box.
    static const QString commentPath;
    static const QString heartOutlinePath;
    static const QString heartFilledPath;
    static const QString viewsPath;
    static const QString repostPath;
    static const QString sharePath;

    KarvoSvgIcon(QString path, int size, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    QString path() const { return _path; }
    QColor color() const;

    // The SVG text rendered for a path at a size: width and height `size`,
    // view box "0 0 24 24", one path filled with "currentColor".
    static QString svgText(const QString &path, int size);
    static QPixmap render(const QString &path, int size, const QColor &color, qreal devicePixelRatio);

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _path;
    int _size;
    std::optional<QColor> _color;
};
