#pragma once

#include <QObject>

#include <memory>

class PreferencesStore;
class QWidget;

// Keeps the main window's size, position and maximised state from one run to
// the next in the preferences: stored whenever the window closes (a quit
// closes it too), put back before it first shows. The window comes back
// where it was, frame and all, at a screen's edge too; one that would no
// longer fit its screen (a smaller or missing screen) is moved and if need be
// shrunk into it. UI thread only; lives as a child of the window.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    static constexpr char preferenceKey[] = "window_geometry";

    WindowPlacement(QWidget *window, std::shared_ptr<PreferencesStore> preferences);

    // Puts the window where the last run left it; false when no run left a placement.
    bool restore();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void store();

    QWidget *_window;
    std::shared_ptr<PreferencesStore> _preferences;
};
