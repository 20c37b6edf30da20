#pragma once

#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class MyTopicsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MyTopicsScreen(QWidget *parent = nullptr);
};
