#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Follows whether a page is its window's top page: told when the navigator's
// stack changes, it calls back each time the page stops or starts being the
// one on top (covered by a pushed page, uncovered by a pop). A page outside
// any navigator counts as on top. UI thread only; a child of the page, it
// ends with it.
class TopPageWatch : public QObject {
    Q_OBJECT
public:
    TopPageWatch(QWidget *page, std::function<void(bool onTop)> changed);

    bool isOnTop() const;

private:
    void check();

    QPointer<QWidget> _page;
    std::function<void(bool onTop)> _changed;
    bool _onTop = true;
};
