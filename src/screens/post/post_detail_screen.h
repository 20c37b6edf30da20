#pragma once

#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class PostDetailScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PostDetailScreen(qint64 postId, QWidget *parent = nullptr);

    qint64 postId() const { return _postId; }

private:
    qint64 _postId;
};
