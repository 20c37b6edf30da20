#pragma once

#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class FriendsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FriendsScreen(QString title, QWidget *parent = nullptr);

    const QString &title() const { return _title; }

private:
    QString _title;
};
