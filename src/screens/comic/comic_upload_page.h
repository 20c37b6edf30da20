#pragma once

#include "widgets/placeholder_page.h"

#include <optional>

// Stands in for the page until it is built; keeps what it was opened with.
class ComicUploadPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ComicUploadPage(std::optional<qint64> eventId = std::nullopt, QWidget *parent = nullptr);

    const std::optional<qint64> &eventId() const { return _eventId; }

private:
    std::optional<qint64> _eventId;
};
