/*
 * Saves a window's geometry as one compact JSON string when the window gets a close event, and
 * turns it back into a geometry when restore is called. The saved rectangle is the window's own
 * area, with the frame's margins beside it. Restoring adds the frame, fits the whole into a
 * screen's free area and takes the frame off again. Without a preferences store both directions do
 * nothing.
 */
#include "app/window_placement.h"

#include "platform/async/task_helpers.h"
#include "platform/prefs/preferences_store.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The order is left, top, right, bottom; marginsFrom reads the array back by position.
QJsonArray marginsJson(const QMargins &margins)
{
    return {margins.left(), margins.top(), margins.right(), margins.bottom()};
}

// A frame is never negative; anything else stored is read as no frame.
QMargins marginsFrom(const QJsonArray &json)
{
    // A value that is not a number reads as 0 and a negative one is raised to 0, so [-3, 30, 4, 4]
    // gives the margins 0, 30, 4, 4.
    const auto at = [&json](qsizetype i) { return std::max(0, json.at(i).toInt()); };
    return json.size() == 4 ? QMargins(at(0), at(1), at(2), at(3)) : QMargins();
}

// The window's own area moved, and shrunk where it is larger, so that the window with its frame
// lies in the free area of the screen it is on (the main screen when it is on none).
QRect insideItsScreen(const QRect &area, const QMargins &frame)
{
    const QRect window = area.marginsAdded(frame);
    // The centre decides, so a window lying across two screens belongs to the one that holds its
    // middle.
    const QScreen *screen = QGuiApplication::screenAt(window.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return area;
    const QRect free = screen->availableGeometry();
    const QSize size = window.size().boundedTo(free.size());
    // With a free area from x 0 to a width of 1920, a framed window 800 wide at x 1500 moves to
    // 1120. The size is bounded first, which keeps the upper limit from falling below the lower
    // one, as std::clamp requires.
    const QPoint place(std::clamp(window.x(), free.x(), free.x() + free.width() - size.width()),
                       std::clamp(window.y(), free.y(), free.y() + free.height() - size.height()));
    return QRect(place, size).marginsRemoved(frame);
}

} // namespace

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
    // A missing or unreadable value ends as an empty object, whose zero width and height fail the
    // validity check below.
    const QJsonObject placement = QJsonDocument::fromJson(stored.value_or(QString()).toUtf8()).object();
    const auto number = [&placement](const char *key) { return placement.value(QLatin1String(key)).toInt(); };
    const QRect area(number("x"), number("y"), number("width"), number("height"));
    if (!area.isValid())
        return false;
    // Placed as the window's own area: the window system puts the frame around it, where it was.
    _window->setGeometry(insideItsScreen(area, marginsFrom(placement.value(QStringLiteral("frame")).toArray())));
    // Added to the other state flags after the geometry is set, so the window has a normal area to
    // return to.
    if (placement.value(QStringLiteral("maximised")).toBool())
        _window->setWindowState(_window->windowState() | Qt::WindowMaximized);
    return true;
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the window handles the event, so the placement is stored even if the
    // window then refuses to close.
    if (watched == _window && event->type() == QEvent::Close)
        store();
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::store()
{
    if (!_preferences)
        return;
    // The area outside the maximised state; the maximised flag is saved separately.
    const QRect area = _window->normalGeometry();
    // The margins come from the current frame and current area: a frame top of 100 and an area top
    // of 130 give 30.
    const QRect frame = _window->frameGeometry();
    const QRect shown = _window->geometry();
    const QJsonObject placement{
        {QStringLiteral("x"), area.x()},
        {QStringLiteral("y"), area.y()},
        {QStringLiteral("width"), area.width()},
        {QStringLiteral("height"), area.height()},
        {QStringLiteral("frame"),
         marginsJson(QMargins(shown.left() - frame.left(), shown.top() - frame.top(), frame.right() - shown.right(),
                              frame.bottom() - shown.bottom()))},
        {QStringLiteral("maximised"), _window->isMaximized()},
    };
    startDetached(_preferences->setString(QString::fromLatin1(preferenceKey),
                                          QString::fromUtf8(QJsonDocument(placement).toJson(QJsonDocument::Compact))),
                  QStringLiteral("window placement"));
}
