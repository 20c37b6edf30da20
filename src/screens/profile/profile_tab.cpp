#include "screens/profile/profile_tab.h"

ProfileTab::ProfileTab(QWidget *parent) : PlaceholderPage(QStringLiteral("我的"), parent) {}

NewPostFlag &ProfileTab::newPostNotifier()
{
    static NewPostFlag flag;
    return flag;
}
