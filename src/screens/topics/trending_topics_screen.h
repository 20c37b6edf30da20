#pragma once

#include "models/topic.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class LazyListAdapter;
class ListPageBody;

// "热门话题": the trending topics, more of them than the search tab's explore
// view has room for, as the same rows (a tap opens the topic's posts, the
// follow button follows it). Loaded once per opening and again through "重试"
// or by pulling the list. UI thread only.
class TrendingTopicsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int topicLimit = 50;

    explicit TrendingTopicsScreen(QWidget *parent = nullptr);
    ~TrendingTopicsScreen() override;

    const QList<Topic> &topics() const { return _topics; }
    // "loading", "error", "empty" or "list".
    QString bodyKind() const;
    ListPageBody *body() const { return _body; }

private:
    class Rows;

    void render();
    QCoro::Task<> _load();

    QList<Topic> _topics;
    bool _loading = true;
    std::optional<QString> _error;
    ListPageBody *_body;
    std::unique_ptr<Rows> _rows;
};
