#include "screens/topics/topic_search_results_screen.h"

TopicSearchResultsScreen::TopicSearchResultsScreen(QString topicName, QWidget *parent)
    : PlaceholderPage(QStringLiteral("话题"), parent), _topicName(std::move(topicName))
{
}
