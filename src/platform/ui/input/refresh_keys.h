#pragma once

#include <QObject>

#include <functional>

class QWidget;

// F5 and Ctrl+R are the desktop's pull to refresh. An area that can be
// pulled to refresh (a list, a page) registers its refresh here; the keys,
// when no widget took them, refresh the area under the pointer, else the one
// holding the focus, else the largest one shown in the window. Installed once
// on the application; UI thread only.
class RefreshKeys : public QObject {
    Q_OBJECT
public:
    static void install();
    // The area's refresh; replaces an earlier one and ends with the area.
    static void setRefreshAction(QWidget *area, std::function<void()> refresh);
    // Runs the refresh the keys would run in the window; false when there is none.
    static bool refresh(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
