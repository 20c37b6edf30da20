#pragma once

#include <QWidget>

class PlainLabel;
class QToolButton;

// The bar at the top of a page: the page's title and, whenever the navigator
// showing the page can pop, a back arrow that closes it; flat on the page's
// background.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    QToolButton *backButton() const { return _back; }

Q_SIGNALS:
    // Emitted before the page is popped.
    void backPressed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void goBack();

    QToolButton *_back;
    PlainLabel *_title;
};
