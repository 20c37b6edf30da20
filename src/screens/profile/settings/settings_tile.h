#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class PlainLabel;
class QHBoxLayout;
class QTimer;
class SvgIconView;

// One row of a settings card: a leading icon, a title (16 px) with an
// optional grey subtitle (13 px) and a trailing view. A tappable row reacts to
// a click, Enter and Space with tapped(); an inert one does not. A right
// click or a press held for half a second gives longPressed() either way.
// Colours follow the theme unless fixed by the caller.
class SettingsTile : public QWidget {
    Q_OBJECT
public:
    SettingsTile(const QString &icon, const QString &title, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle); // empty hides it
    void setIcon(const QString &asset);
    void setIconColor(const QColor &color);  // fixed colour instead of the primary text colour
    void setTitleColor(const QColor &color); // fixed colour instead of the primary text colour
    void setTrailing(QWidget *trailing);     // replaces (and deletes) the previous one
    void setTappable(bool tappable);

    bool isTappable() const { return _tappable; }
    QString title() const;
    QString subtitle() const;
    QWidget *trailing() const { return _trailing; }

    // A chevron of 20 px in the tertiary text colour, or in `color`.
    static QWidget *chevron(const std::optional<QColor> &color = std::nullopt);

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColours();

    SvgIconView *_icon;
    PlainLabel *_title;
    PlainLabel *_subtitle;
    QHBoxLayout *_row;
    QWidget *_trailing = nullptr;
    QTimer *_hold;
    std::optional<QColor> _iconColor;
    std::optional<QColor> _titleColor;
    bool _tappable = false;
    bool _hovered = false;
    bool _pressed = false;
    bool _heldLong = false;
};
