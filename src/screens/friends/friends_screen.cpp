#include "screens/friends/friends_screen.h"

FriendsScreen::FriendsScreen(QString title, QWidget *parent) : PlaceholderPage(title, parent), _title(title) {}
