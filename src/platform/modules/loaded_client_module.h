#pragma once

#include "platform/modules/client_module_file.h"

#include <QString>

// What every client module's facade shares: the module as found in one folder, or why it could not be loaded.
// `Facade` derives from this, offers what the module makes (with stand-ins where it is missing) and a
// `static Facade load(const QString &folder)` that names its file through `loadFrom`.
template<typename Facade, typename Interface>
class LoadedClientModule {
public:
    // The application's module, from the fixed folder beside the executable; loaded on the first call.
    static const Facade &application()
    {
        static const Facade module = Facade::load(ClientModuleFile::applicationFolder());
        return module;
    }

    bool isLoaded() const { return _module != nullptr; }
    const QString &error() const { return _error; }

protected:
    // The module's file `fileName` in `folder`, loaded once per process; nothing else is searched.
    static Facade loadFrom(const QString &folder, const QString &fileName, const QString &kind)
    {
        Facade loaded;
        loaded._module = ClientModuleFile::load<Interface>(folder, fileName, kind, loaded._error);
        return loaded;
    }

    // Null where the module could not be loaded.
    Interface *module() const { return _module; }

private:
    Interface *_module = nullptr;
    QString _error;
};
