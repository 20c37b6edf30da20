#pragma once

#include "models/topic.h"
#include "models/user.h"
#include "platform/providers/state_notifier.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

#include <qcorotask.h>

struct MentionTopicSearchState {
    QList<User> users{};
    QList<Topic> topics{};
    bool loading = false;
};

// What the mention and topic sheet lists: suggestions first (trending
// topics; the user's friends, else recommended users), then the server's
// answer for each change of the search text. Every load or search takes a new
// generation: an answer of an older one never replaces what a newer one
// showed, and only the newest one ends the loading state. A failed or refused
// request leaves the list as it was. UI thread only; destroying the object
// drops every answer still on its way.
class MentionTopicSearch : public StateNotifier<MentionTopicSearchState> {
    Q_OBJECT
public:
    enum class Mode { Topics, Mentions };

    explicit MentionTopicSearch(Mode mode, QObject *parent = nullptr);

    Mode mode() const { return _mode; }

    // The suggestions of the mode, with their requests.
    QCoro::Task<> loadRecommendations();
    // A blank text goes back to the suggestions.
    QCoro::Task<> search(QString text);

    // A friends or recommendations answer as a list of user maps (the keys are
    // tried in order when the answer is a map); empty for anything else.
    static QJsonArray listIn(const std::optional<QJsonValue> &data, std::initializer_list<const char *> keys);

private:
    QCoro::Task<> loadTopicSuggestions(quint64 generation);
    QCoro::Task<> loadMentionSuggestions(quint64 generation);
    bool current(quint64 generation) const { return generation == _generation; }
    quint64 begin();
    void finish(quint64 generation);
    void showUsers(const QJsonArray &items);
    void showTopics(const QJsonArray &items);

    Mode _mode;
    quint64 _generation = 0;
};
