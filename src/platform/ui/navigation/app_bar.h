#pragma once

#include <QWidget>

class PlainLabel;
class QToolButton;

// The bar at the top of a pushed page: a back arrow that closes the page and
// the page's title, flat on the page's background.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    QToolButton *backButton() const { return _back; }

Q_SIGNALS:
    // Emitted before the page is popped.
    void backPressed();

private:
    void goBack();

    QToolButton *_back;
    PlainLabel *_title;
};
