/*
 * Filters the events of the whole application and answers a theme change with a queued reading; a
 * flag folds further changes into the one already waiting.
 */
#include "platform/ui/theme/platform_theme_watcher.h"

#include <QCoreApplication>
#include <QEvent>

PlatformThemeWatcher::PlatformThemeWatcher(DarkPaletteReader readIsDark, QObject *parent)
    : QObject(parent), _readIsDark(std::move(readIsDark))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool PlatformThemeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ThemeChange && !_readingQueued) {
        _readingQueued = true;
        QMetaObject::invokeMethod(this, &PlatformThemeWatcher::read, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void PlatformThemeWatcher::read()
{
    // Cleared before the reader runs, so a change announced from here on queues a new reading.
    _readingQueued = false;
    Q_EMIT platformThemeChanged(_readIsDark());
}
