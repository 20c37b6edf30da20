/*
 * Checks the tray anew for each message, so a tray that appears later in the run is used from then
 * on.
 */
#include "app/tray_system_notifier.h"

#include "app/application_identity.h"

#include <QIcon>
#include <QSystemTrayIcon>

TraySystemNotifier::TraySystemNotifier(QObject *parent) : QObject(parent) {}

bool TraySystemNotifier::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

void TraySystemNotifier::show(const QString &title, const QString &body)
{
    if (!isAvailable())
        return;
    const QIcon icon = ApplicationIdentity::icon();
    if (!_tray) {
        // Owned by the notifier as its QObject child.
        _tray = new QSystemTrayIcon(icon, this);
        _tray->setToolTip(QStringLiteral("卡沃"));
        // Qt shows no balloon for a hidden icon, so this comes before showMessage.
        _tray->show();
    }
    _tray->showMessage(title, body, icon);
}
