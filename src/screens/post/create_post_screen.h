#pragma once

#include "models/post.h"
#include "widgets/placeholder_page.h"

#include <optional>

// Stands in for the page until it is built; keeps what it was opened with.
class CreatePostScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CreatePostScreen(std::optional<qint64> communityId = std::nullopt,
                              std::optional<QString> communityName = std::nullopt,
                              std::optional<Post> quotedPost = std::nullopt, QWidget *parent = nullptr);

    const std::optional<qint64> &communityId() const { return _communityId; }
    const std::optional<QString> &communityName() const { return _communityName; }
    const std::optional<Post> &quotedPost() const { return _quotedPost; }

private:
    std::optional<qint64> _communityId;
    std::optional<QString> _communityName;
    std::optional<Post> _quotedPost;
};
