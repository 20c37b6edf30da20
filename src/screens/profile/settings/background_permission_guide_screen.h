#pragma once

#include <QWidget>

#include <functional>

#include <qcorotask.h>

class QPushButton;

// Explains which system settings let notifications reach the user while the
// client is closed, in two numbered steps, and offers a button that opens the
// system's notification settings. Opening them never reports anything: a
// desktop without such a page simply opens nothing. Holds no state.
class BackgroundPermissionGuideScreen : public QWidget {
    Q_OBJECT
public:
    using OpenSettings = std::function<QCoro::Task<bool>()>;

    // Without `openSettings` the system's own page is opened.
    explicit BackgroundPermissionGuideScreen(QWidget *parent = nullptr, OpenSettings openSettings = {});

    QPushButton *settingsButton() const { return _settings; }
    QCoro::Task<> openAppSettings();

private:
    QWidget *_step(int number, const QString &title, const QString &text);

    OpenSettings _openSettings;
    QPushButton *_settings = nullptr;
};
