#pragma once

#include <QWidget>

class PlainLabel;
class QAbstractScrollArea;
class QToolButton;

// The bar at the top of a page: the page's title and, whenever the navigator
// showing the page can pop, a back arrow that closes it. It takes the app
// bars' theme of the installed look (ApplicationTheme), and shows its
// scrolled-under elevation while the content it follows is scrolled beneath it.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    QToolButton *backButton() const { return _back; }
    // Places an action at the end of the bar, after the title.
    void addTrailing(QWidget *action);

    // The page's scrolling content: while it is scrolled away from its top,
    // the bar stands raised above it.
    void followScrolling(QAbstractScrollArea *content);
    // The theme's elevation, or its scrolled-under elevation while followed content scrolls beneath.
    double elevation() const;

Q_SIGNALS:
    // Emitted before the page is popped.
    void backPressed();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void goBack();
    void applyTheme();
    void setScrolledUnder(bool scrolledUnder);

    QToolButton *_back;
    PlainLabel *_title;
    bool _scrolledUnder = false;
};
