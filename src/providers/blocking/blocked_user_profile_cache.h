#pragma once

#include <qcorotask.h>

class DataLayer;

// Drops what the cache holds of a blocked user: the profile, the posts (every
// page) and the liked posts with their count, one key after the other.
QCoro::Task<> invalidateBlockedUserProfileCache(qint64 userId, DataLayer &dataLayer);
QCoro::Task<> invalidateBlockedUserProfileCache(qint64 userId);
