#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// What a caller asks the navigator for: a route name (pages opened directly
// may have none) and an argument of any type.
struct RouteSettings {
    std::optional<QString> name{};
    QVariant arguments{};
};
