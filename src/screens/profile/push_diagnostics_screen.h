#pragma once

#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class PushDiagnosticsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PushDiagnosticsScreen(QWidget *parent = nullptr);
};
