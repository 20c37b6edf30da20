#pragma once

#include "config/theme_palette.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"

#include <QString>

#include <memory>

#include <qcorotask.h>

// The theme mode the user picked, kept under "theme_mode".
class ThemeNotifier final : public StateNotifier<ThemeMode> {
public:
    static const QString preferenceKey; // "theme_mode"

    // Starts at System; run _loadThemeMode to take the stored mode.
    explicit ThemeNotifier(std::shared_ptr<PreferencesStore> preferences);

    // The state changes at once, so the application repaints before the
    // preference is written; the task ends when it is.
    QCoro::Task<> setThemeMode(ThemeMode mode);

    // Reads the stored mode synchronously.
    void _loadThemeMode();

    static ThemeMode modeFromText(const std::optional<QString> &text);
    static QString textOf(ThemeMode mode);

private:
    std::shared_ptr<PreferencesStore> _preferences;
};

extern const StateNotifierProvider<ThemeNotifier> themeProvider;
