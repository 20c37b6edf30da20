#pragma once

#include <QWidget>

// The red bar "当前无网络连接" above every page while the machine is offline.
class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    static const QString text; // "当前无网络连接"

    explicit OfflineBanner(QWidget *parent = nullptr);

    // Shown while offline, hidden while online.
    void setOnline(bool online);

private:
    void build();
};
