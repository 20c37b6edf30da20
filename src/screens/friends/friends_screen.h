#pragma once

#include "models/user.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class CallbackListAdapter;
class LazyListView;
class ListPageBody;

// The signed-in user's friends; a row opens the friend's profile. Loads
// when first shown, on a pull and on retry, straight from the friend
// service (nothing is cached here). A failed load shows the error view, also
// over a list that was shown before.
class FriendsScreen : public QWidget {
    Q_OBJECT
public:
    explicit FriendsScreen(QString title, QWidget *parent = nullptr);
    ~FriendsScreen() override;

    const QString &title() const { return _title; }
    const QList<User> &friends() const { return _friends; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString> &error() const { return _error; }
    // What the body shows, for tests: "skeleton", "empty", "list" or "error".
    QString bodyKind() const;
    QWidget *body() const;
    LazyListView *list() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _buildBody();
    void bindRow(QWidget *row, int index);
    void openProfile(int index);

    QString _title;
    QList<User> _friends;
    bool _isLoading = true;
    std::optional<QString> _error;
    bool _started = false;
    std::unique_ptr<CallbackListAdapter> _adapter;
    ListPageBody *_body;
    // A pull waits for it, so the pull's indicator ends with it.
    QCoro::Task<> _loadFriends();
};
