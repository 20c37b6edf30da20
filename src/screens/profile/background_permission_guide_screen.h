#pragma once

#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class BackgroundPermissionGuideScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit BackgroundPermissionGuideScreen(QWidget *parent = nullptr);
};
