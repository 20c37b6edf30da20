#pragma once

#include <QString>
#include <QWidget>

// A page whose real screen is not built yet: an app bar with the page's
// title (and the way back) above the empty page, so navigation to it can
// already be followed.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    QString pageTitle() const { return _pageTitle; }

protected:
    explicit PlaceholderPage(const QString &title, QWidget *parent = nullptr);

private:
    QString _pageTitle;
};
