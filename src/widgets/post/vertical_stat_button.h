#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class SvgIconView;

// One button of the enhanced viewer's counter column: an icon (28 pixels in
// the button's colour, or a ready-made icon view) above its count in white;
// the whole column takes clicks.
class VerticalStatButton : public QWidget {
    Q_OBJECT
public:
    // `iconView` (owned by the button) replaces the plain icon when given.
    VerticalStatButton(const QString &iconAsset, QWidget *iconView, const QColor &color, qint64 count,
                       std::function<void()> onTap, QWidget *parent = nullptr);

    void setCount(qint64 count);
    QString countText() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    QLabel *_count;
    // "999", "1.3k" (a tenth, a half going up), "12.3万"; the decimal is always written.
    static QString _formatCount(qint64 count);
    friend class VerticalStatButtonTestAccess;
};
