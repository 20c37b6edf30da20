#pragma once

#include <QJsonValue>

#include <functional>
#include <memory>

#include <qcorotask.h>

class Clock;
class DataLayer;
class PreferencesStore;
class RoutePages;

// What the splash reaches beyond the API client, handed in by the application.
struct SplashDependencies {
    std::shared_ptr<PreferencesStore> preferences;
    RoutePages *pages = nullptr;    // the home and login pages it opens
    DataLayer *dataLayer = nullptr; // the process-wide cache
    Clock *clock = nullptr;         // bounds the token check
    // Each function may be empty while the part behind it does not exist.
    // Ends once the session state has restored the stored session; the stored
    // session is read only after it.
    std::function<QCoro::Task<>()> sessionRestored;
    // Ends the real-time connection before a refused session is wiped.
    std::function<QCoro::Task<>()> disconnectRealtime;
    // Rebuilds the feed, explore, conversation and notification state so each starts loading.
    std::function<void()> warmHomeProviders;
    // Makes sure the session state exists before the home screen reads it.
    std::function<void()> touchSession;
    // The server's profile of the restored session's user, for the session to take over.
    std::function<void(const QJsonValue &profile)> acceptProfile;
};
