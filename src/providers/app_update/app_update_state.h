#pragma once

#include "models/app_update_info.h"

#include <QString>

#include <optional>

enum class AppUpdateStatus { idle, checking, upToDate, available, failed };

// Where the client's update check stands: the reply of the last check that
// succeeded (or the empty reply), the text for the user after a failed check
// and whether an available optional update is to be kept quiet.
struct AppUpdateState {
    AppUpdateStatus status = AppUpdateStatus::idle;
    AppUpdateInfo info{};
    std::optional<QString> error{};
    bool suppressOptional = false;

    struct Changes {
        std::optional<AppUpdateStatus> status{};
        std::optional<AppUpdateInfo> info{};
        std::optional<QString> error{};
        std::optional<bool> suppressOptional{};
        bool clearError = false; // drops the error whatever `error` says
    };
    AppUpdateState copyWith(const Changes &changes) const;
};
