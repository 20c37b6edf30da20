#pragma once

#include "models/identity_application.h"
#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class IdentityDetailScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit IdentityDetailScreen(IdentityApplication application, QWidget *parent = nullptr);

    const IdentityApplication &application() const { return _application; }

private:
    IdentityApplication _application;
};
