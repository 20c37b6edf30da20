#pragma once

#include "models/user.h"
#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class UserProfileScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit UserProfileScreen(User user, QWidget *parent = nullptr);

    const User &user() const { return _user; }

private:
    User _user;
};
