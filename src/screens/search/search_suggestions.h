#pragma once

#include "models/post.h"
#include "models/topic.h"
#include "models/user.h"
#include "platform/async/clock.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

class ProgressRing;
class QLabel;
class QVBoxLayout;
class TapRow;

// The live panel under the search field while the user types: a row that
// searches the typed text, then the topics, users and posts that match it,
// looked up 300 ms after the text stops changing (only users for a text of
// one character). Each lookup that fails empties only its own section. The
// latest lookup wins: answers of an older one are dropped. Tapping a topic,
// user or post runs the dismiss action and opens that item's page.
//
// UI thread only; the wait runs on the injected clock. Server texts are
// drawn as plain text.
class SearchSuggestions : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounce{300};
    static constexpr int postsShown = 3;

    explicit SearchSuggestions(Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~SearchSuggestions() override;

    // The field's text as typed; a changed text starts the wait again.
    void setQuery(const QString &query);
    const QString &query() const { return _query; }

    bool isLoading() const { return _isLoading; }
    const QList<User> &users() const { return _users; }
    const QList<Post> &posts() const { return _posts; }
    const QList<Topic> &topics() const { return _topics; }
    // The rows shown below the search row, in order, for tests and screenshots.
    QList<QWidget *> rows() const { return _rows; }
    QWidget *searchRow() const { return _searchRow; }

    // Keyboard choice among the search row and the suggestion rows: Down and
    // Up move the highlight (stopping at either end), Enter opens it.
    void moveHighlight(int step);
    // Runs the highlighted row's tap; false when none is highlighted.
    bool openHighlighted();
    QWidget *highlighted() const;

Q_SIGNALS:
    void dismissed();
    void submitted(const QString &query);

private:
    void _scheduleLoad();
    void render();
    void clearRows();
    void addRow(QWidget *row);
    QWidget *buildSectionHeader(const QString &title);
    QWidget *buildTopicItem(const Topic &topic);
    QWidget *buildUserItem(const User &user);
    QWidget *buildPostItem(const Post &post);
    void applyColours();
    QList<TapRow *> tapRows() const;
    void showHighlight();

    Clock &_clock;
    QString _query;
    QList<User> _users;
    QList<Post> _posts;
    QList<Topic> _topics;
    bool _isLoading = false;
    int _loadGeneration = 0;
    TimerHandle _debounce;

    QVBoxLayout *_column;
    QWidget *_searchRow;
    QLabel *_searchText;
    ProgressRing *_spinner;
    QWidget *_spinnerBox;
    QList<QWidget *> _rows;
    int _highlight = -1; // index into tapRows(), -1 for none
    QCoro::Task<> _loadSuggestions();
};
