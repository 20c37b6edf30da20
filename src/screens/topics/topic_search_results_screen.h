#pragma once

#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class TopicSearchResultsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TopicSearchResultsScreen(QString topicName, QWidget *parent = nullptr);

    const QString &topicName() const { return _topicName; }

private:
    QString _topicName;
};
