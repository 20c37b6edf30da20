#pragma once

#include <QString>
#include <QWidget>

// A page whose real screen is not built yet: it shows the page's title on
// the page background, so navigation to it can already be followed.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    QString pageTitle() const { return _pageTitle; }

protected:
    explicit PlaceholderPage(const QString &title, QWidget *parent = nullptr);

private:
    void applyColours();

    QString _pageTitle;
};
