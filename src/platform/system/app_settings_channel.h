#pragma once

#include <qcorotask.h>

// Opens the system's settings for this client's notifications where the
// desktop has such a page (Windows' notification settings); answers whether
// a page was opened. Elsewhere there is none and it answers false.
QCoro::Task<bool> openAppSettings();
