#pragma once

#include <QString>

// The operating system's own notifications (banners outside the client's
// window), where the desktop offers them.
class SystemNotifier {
public:
    virtual ~SystemNotifier() = default;

    virtual bool isAvailable() const = 0;
    // Only called while available.
    virtual void show(const QString &title, const QString &body) = 0;
};
