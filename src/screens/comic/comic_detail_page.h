#pragma once

#include <QWidget>

#include <qcorotask.h>

class AvatarView;
class CommentSection;
class ComicDetailNotifier;
class ComicFollowPill;
class DataLayer;
class QLabel;
class QStackedLayout;
class QToolButton;

// "漫展详情": one convention event (cover, organiser with a follow button,
// name with its status, city, dates, venue, tags, introduction, pictures)
// above its comment thread, which scrolls with it. A spinner while it loads,
// the error with "重试" when it cannot. The owner gets an edit action instead
// of the follow button; after the editor closes the event is read from the
// server again. Server texts are shown as plain text. UI thread only.
class ComicDetailPage : public QWidget {
    Q_OBJECT
public:
    explicit ComicDetailPage(qint64 eventId, QWidget *parent = nullptr);
    ComicDetailPage(qint64 eventId, DataLayer &dataLayer, QWidget *parent);
    ~ComicDetailPage() override;

    qint64 eventId() const { return _eventId; }
    ComicDetailNotifier &notifier() const { return *_notifier; }
    // "loading", "error" or "event".
    QString bodyKind() const { return _kind; }
    QToolButton *editButton() const { return _edit; }
    ComicFollowPill *followButton() const { return _follow; }
    CommentSection *comments() const { return _comments; }
    // The built content of the event (the comment list's first row), else null.
    QWidget *content() const { return _content; }
    QWidget *errorView() const { return _errorView; }

private:
    void render();
    void showLoading();
    void showError(const QString &text);
    void showLoadedEvent();
    QWidget *buildContent();
    void showFollow();
    void applyColours();

    qint64 _eventId;
    ComicDetailNotifier *_notifier;
    QString _kind;
    QToolButton *_edit;
    QStackedLayout *_stack;
    QWidget *_loadingView;
    QWidget *_errorView = nullptr;
    CommentSection *_comments = nullptr;
    QWidget *_content = nullptr;
    ComicFollowPill *_follow = nullptr;
    QCoro::Task<> _openEditor();
};
