/*
 * Holds the current theme mode and keeps it in the preferences as text. The provider builds the
 * notifier and loads the stored mode before handing it out, so readers start from the saved choice
 * and not from the constructor's System. A later change sets the state first and writes the text
 * afterwards.
 */
#include "providers/theme/theme_notifier.h"

#include "platform/prefs/preferences_errors.h"
#include "providers/preferences_provider.h"

const QString ThemeNotifier::preferenceKey = QStringLiteral("theme_mode");

ThemeNotifier::ThemeNotifier(std::shared_ptr<PreferencesStore> preferences)
    : StateNotifier<ThemeMode>(ThemeMode::System), _preferences(std::move(preferences))
{
}

QCoro::Task<> ThemeNotifier::setThemeMode(ThemeMode mode)
{
    setState(mode);
    auto preferences = _preferences; // the notifier may go while the write runs
    co_await preferences->setString(preferenceKey, textOf(mode));
}

void ThemeNotifier::_loadThemeMode()
{
    std::optional<QString> stored;
    try {
        stored = _preferences->getString(preferenceKey);
    } catch (const PreferencesTypeError &) {
        // A value of another type is not one of the known texts: light, like any other text.
        stored = QString();
    }
    setState(modeFromText(stored));
}

ThemeMode ThemeNotifier::modeFromText(const std::optional<QString> &text)
{
    // Nothing stored means System, while an empty or unknown text falls through to Light. The
    // match is case-sensitive, so "Dark" gives Light.
    if (!text || *text == QLatin1String("system"))
        return ThemeMode::System;
    if (*text == QLatin1String("dark"))
        return ThemeMode::Dark;
    return ThemeMode::Light;
}

QString ThemeNotifier::textOf(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        return QStringLiteral("system");
    // Light leaves the switch for the final return, which also gives every path a value without a
    // default label.
    case ThemeMode::Light:
        break;
    }
    return QStringLiteral("light");
}

const StateNotifierProvider<ThemeNotifier> themeProvider([](Ref &ref) {
    auto notifier = std::make_unique<ThemeNotifier>(ref.watch(preferencesProvider));
    notifier->_loadThemeMode();
    return notifier;
});
