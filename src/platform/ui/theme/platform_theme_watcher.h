#pragma once

#include <QObject>

#include <functional>

// Tells whether the platform's palette is dark after each change of theme the
// platform announces while the client runs (the desktop switching between
// light and dark, among others). A burst of announcements, one per window and
// view, gives one reading once the burst has been delivered.
class PlatformThemeWatcher : public QObject {
    Q_OBJECT
public:
    using DarkPaletteReader = std::function<bool()>;

    // `readIsDark` reads the platform's palette (ApplicationTheme::platformPaletteIsDark).
    explicit PlatformThemeWatcher(DarkPaletteReader readIsDark, QObject *parent = nullptr);

Q_SIGNALS:
    void platformThemeChanged(bool dark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void read();

    DarkPaletteReader _readIsDark;
    bool _readingQueued = false;
};
