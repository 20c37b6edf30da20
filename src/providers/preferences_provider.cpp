#include "providers/preferences_provider.h"

PreferencesProviderMissing::PreferencesProviderMissing()
    : std::logic_error("preferencesProvider is not implemented: override it in main with the opened preferences "
                       "store through the provider container's overrides")
{
}

const Provider<std::shared_ptr<PreferencesStore>> preferencesProvider([](Ref &) -> std::shared_ptr<PreferencesStore> {
    throw PreferencesProviderMissing();
});
