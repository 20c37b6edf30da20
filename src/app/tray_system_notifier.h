#pragma once

#include "services/notifications/system_notifier.h"

#include <QObject>

class QSystemTrayIcon;

// System notifications through the system tray's message balloons. The tray
// icon is made on the first message and stays for the run; where no tray is
// available (or it cannot show messages) the notifier reports itself
// unavailable and shows nothing.
class TraySystemNotifier final : public QObject, public SystemNotifier {
    Q_OBJECT
public:
    explicit TraySystemNotifier(QObject *parent = nullptr);

    bool isAvailable() const override;
    void show(const QString &title, const QString &body) override;

private:
    QSystemTrayIcon *_tray = nullptr;
};
