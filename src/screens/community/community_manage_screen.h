#pragma once

#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class CommunityManageScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CommunityManageScreen(qint64 communityId, QWidget *parent = nullptr);

    qint64 communityId() const { return _communityId; }

private:
    qint64 _communityId;
};
