#pragma once

#include <QIcon>
#include <QString>

// How the desktop knows the client: the application and organisation names
// (which also place its data folders), the id of its installed desktop entry,
// so that task bars group its windows with that entry, and the window icon,
// drawn from the icon installed beside the entry. Applied once, right
// after the application object exists; UI thread.
class ApplicationIdentity {
public:
    ApplicationIdentity() = delete;

    static void apply();

    // The reverse-DNS id the desktop entry, the metadata and the icons are named after.
    static QString desktopId();
    static QIcon icon();
};
