#pragma once

#include "providers/profile/new_post_flag.h"
#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class ProfileTab : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ProfileTab(QWidget *parent = nullptr);

    // Raised by the composer after a post was published.
    static NewPostFlag &newPostNotifier();
};
