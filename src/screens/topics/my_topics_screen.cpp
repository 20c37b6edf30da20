#include "screens/topics/my_topics_screen.h"

MyTopicsScreen::MyTopicsScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("我的话题"), parent) {}
