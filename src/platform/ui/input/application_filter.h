#pragma once

#include <QCoreApplication>

// Installs the filter that `make` builds on the application the first time
// it is asked for that kind of filter; later calls do nothing. UI thread only.
template<typename Filter, typename Make>
void installApplicationFilterOnce(Make make)
{
    static Filter *installed = nullptr;
    if (installed)
        return;
    installed = make();
    qApp->installEventFilter(installed);
}
