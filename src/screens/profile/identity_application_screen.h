#pragma once

#include "widgets/placeholder_page.h"

#include <optional>

// Stands in for the page until it is built; keeps what it was opened with.
class IdentityApplicationScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit IdentityApplicationScreen(std::optional<QString> initialRoleName = std::nullopt,
                                       QWidget *parent = nullptr);

    const std::optional<QString> &initialRoleName() const { return _initialRoleName; }

private:
    std::optional<QString> _initialRoleName;
};
