#pragma once

#include <QString>

#include <functional>

class QWidget;

// Pushes a page built by `build` under the route name `name` on the navigator
// that holds `from`, without waiting for it to close; nothing happens outside
// a navigator. UI thread only.
void openPage(QWidget *from, const QString &name, std::function<QWidget *()> build);
