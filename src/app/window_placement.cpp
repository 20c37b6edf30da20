#include "app/window_placement.h"

#include "platform/async/task_helpers.h"
#include "platform/prefs/preferences_store.h"

#include <QByteArray>
#include <QEvent>
#include <QWidget>

WindowPlacement::WindowPlacement(QWidget *window, std::shared_ptr<PreferencesStore> preferences)
    : QObject(window), _window(window), _preferences(std::move(preferences))
{
    window->installEventFilter(this);
}

bool WindowPlacement::restore()
{
    if (!_preferences)
        return false;
    const std::optional<QString> stored = _preferences->getString(QString::fromLatin1(preferenceKey));
    return stored && _window->restoreGeometry(QByteArray::fromBase64(stored->toLatin1()));
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Close)
        store();
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::store()
{
    if (!_preferences)
        return;
    const QString placement = QString::fromLatin1(_window->saveGeometry().toBase64());
    startDetached(_preferences->setString(QString::fromLatin1(preferenceKey), placement),
                  QStringLiteral("window placement"));
}
