#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class KarvoSvgIcon;
class QLabel;

// One button of a post's action bar: an 18-pixel icon and, when the count is
// 1 or more, its compact count in 13 pt, both in the button's colour (the
// theme's secondary text colour when none is given, following theme changes).
// At least 44 x 40 with 8 of inner spacing; a click anywhere on it runs the
// tap action, and without one the button is inert. An icon builder may put
// another view (say, an animated heart) in place of the plain icon.
class KarvoPostActionButton : public QWidget {
    Q_OBJECT
public:
    // Gets the plain icon; returns the view to show instead, or null to keep it.
    using IconBuilder = std::function<QWidget *(KarvoSvgIcon *plainIcon)>;

    KarvoPostActionButton(const QString &svgPath, qint64 count, std::optional<QColor> color,
                          std::function<void()> onTap, IconBuilder iconBuilder = {}, QWidget *parent = nullptr);

    QString countText() const;
    QColor color() const;
    // For a row rebound to new values: the count and the colour (none: the neutral one).
    void setCount(qint64 count);
    void setColor(std::optional<QColor> color);
    QWidget *iconView() const { return _icon; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColor();

    std::optional<QColor> _color;
    std::function<void()> _onTap;
    QWidget *_icon;
    QLabel *_count;
    bool _pressed = false;
};
