#pragma once

#include <QIcon>
#include <QString>

// How the desktop knows the client: the application and organisation names
// (which also place its data folders), the id of its installed desktop entry,
// so that task bars group its windows with that entry, and the window icon,
// drawn from the icon installed beside the entry. UI thread.
class ApplicationIdentity {
public:
    ApplicationIdentity() = delete;

    // The names and the entry: once, right after the application object exists.
    static void apply();
    // The icon of every window without its own, those already shown included:
    // once the first window is drawn (drawing it costs that window a few milliseconds).
    static void applyWindowIcon();

    // The reverse-DNS id the desktop entry, the metadata and the icons are named after.
    static QString desktopId();
    static QIcon icon();
};
