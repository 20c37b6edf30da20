#include "screens/home/home_tabs.h"

#include "screens/home/feed/feed_tab.h"
#include "screens/messages/messages_tab.h"
#include "screens/profile/profile_tab.h"
#include "screens/search/search_tab.h"

namespace HomeTabs {

const QList<HomeTab> &all()
{
    static const QList<HomeTab> tabs{
        {QStringLiteral("首页"), QStringLiteral("assets/icons/选中首页.svg"),
         QStringLiteral("assets/icons/未选中首页.svg")},
        {QStringLiteral("发现"), QStringLiteral("assets/icons/选中搜索.svg"),
         QStringLiteral("assets/icons/未选中搜索.svg")},
        {QStringLiteral("消息"), QStringLiteral("assets/icons/选中消息.svg"),
         QStringLiteral("assets/icons/未选中消息.svg")},
        {QStringLiteral("我的"), QStringLiteral("assets/icons/选中个人.svg"),
         QStringLiteral("assets/icons/未选中个人.svg")},
    };
    return tabs;
}

bool isValidIndex(int index)
{
    return index >= 0 && index < count;
}

QWidget *createView(int index)
{
    switch (index) {
    case 0:
        return new FeedTab;
    case 1:
        return new SearchTab;
    case 2:
        return new MessagesTab;
    case 3:
        return new ProfileTab;
    default:
        return nullptr;
    }
}

QString formatBadgeCount(int count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

} // namespace HomeTabs
