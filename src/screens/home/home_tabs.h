#pragma once

#include <QList>
#include <QString>

class QWidget;

// The four main areas of the client, in tab order, as the bottom bar and the
// wide navigation column show them.
struct HomeTab {
    QString label;
    QString selectedAsset;
    QString unselectedAsset;
};

namespace HomeTabs {

constexpr int count = 4;
constexpr int feed = 0;
constexpr int messages = 2;
constexpr int profile = 3;

const QList<HomeTab> &all();
bool isValidIndex(int index);
// The tab's view, created without arguments.
QWidget *createView(int index);
// "99+" above 99, else the count.
QString formatBadgeCount(int count);

} // namespace HomeTabs
