#pragma once

#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class CommunityDetailScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CommunityDetailScreen(qint64 communityId, QWidget *parent = nullptr);

    qint64 communityId() const { return _communityId; }

private:
    qint64 _communityId;
};
