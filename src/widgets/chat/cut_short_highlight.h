#pragma once

#include <QObject>

#include <functional>
#include <optional>

class LazyListView;

// Ends a chat's highlight whose flash was cut short. A row that flashes the
// highlighted message reports when it lets go of that message before the
// flash ran out (a recycling list bound it to another message); from the event
// loop, once the list is no longer gliding to a row, the highlight is cleared
// unless a row in view shows the message again. Otherwise the highlight would
// stay set for good, and the chat does not follow new messages while it is.
// UI thread only; a child of its owner.
class CutShortHighlight : public QObject {
public:
    struct Hooks {
        std::function<std::optional<qint64>()> highlighted;
        std::function<bool(qint64)> isShown; // a row in view holds the message
        std::function<void()> clear;
    };

    CutShortHighlight(LazyListView *list, Hooks hooks, QObject *parent);

    // A flashing row let go of the highlighted message.
    void flashLeft();

private:
    void check();

    LazyListView *_list;
    Hooks _hooks;
    bool _checkAfterGlide = false;
};
