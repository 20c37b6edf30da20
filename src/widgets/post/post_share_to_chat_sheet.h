#pragma once

#include "models/post.h"
#include "services/api/api_response.h"
#include "services/api/communities/community_api_service.h"
#include "services/chat/post_share_target_resolver.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcorotask.h>

class QLineEdit;
class QVBoxLayout;

// The sheet that sends a post into chats: the user's friends and
// communities (recent chats first, under "最近", "好友" and "群聊"), a search
// over them, several picked at once, and one post message sent to each
// through the REST API, strictly one after another. Each failure stays on
// its target with the server's text and can be retried; a full success
// closes the sheet. Closing the sheet mid-send ends the batch after the
// current reply and reports nothing. UI thread only.
class PostShareToChatSheet : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<QCoro::Task<QList<PostShareTarget>>()> loadTargets;
        std::function<QCoro::Task<RawApiResponse>(qint64 communityId, CommunityApiService::ChatMessage message)>
            sendToCommunity;
        std::function<QCoro::Task<RawApiResponse>(qint64 userId)> getOrCreateConversation;
        std::function<QCoro::Task<RawApiResponse>(qint64 conversationId, QString content,
                                                  std::optional<QString> mediaUrl, qint64 postId)>
            sendMessage;
        static Services app();
    };

    static constexpr int titleLimit = 80;

    PostShareToChatSheet(Post post, Services services, QWidget *parent = nullptr);

    // Opens the sheet over the window of `context`; completes when it closes.
    static QCoro::Task<> show(QWidget *context, Post post, Services services = Services::app());

    // For tests and the screenshots.
    bool isLoaded() const { return _targets.has_value(); }
    bool isSending() const { return _isSending; }
    const QSet<QString> &selectedKeys() const { return _selectedKeys; }
    const QHash<QString, QString> &failures() const { return _failures; }
    QLineEdit *searchField() const { return _search; }
    QString statusText() const;
    QString sendButtonText() const;
    QWidget *sendButton() const { return _sendButton; }
    // The tile of a target, when shown.
    QWidget *tileOf(const QString &stableKey) const;
    QStringList sectionTitles() const;

private:
    void startLoad();
    void render();
    QWidget *buildList(const QList<PostShareTarget> &visible);
    QWidget *_buildTargetTile(const PostShareTarget &target);
    QWidget *_buildTargetAvatar(const PostShareTarget &target);
    QWidget *_buildBottomBar();
    QCoro::Task<RawApiResponse> _sendToTarget(PostShareTarget target);
    QCoro::Task<RawApiResponse> _sendToFriend(PostShareTarget target);

    Post _post;
    Services _services;
    quint64 _loadGeneration = 0;
    std::optional<QList<PostShareTarget>> _targets;
    bool _loadFailed = false;
    QString _query;
    QSet<QString> _selectedKeys;
    QSet<QString> _sendingKeys;
    QHash<QString, QString> _failures;
    bool _isSending = false;

    QLineEdit *_search;
    QVBoxLayout *_body;
    QWidget *_content = nullptr;
    QHash<QString, QWidget *> _tiles;
    QStringList _sections;
    QWidget *_sendButton = nullptr;
    QWidget *_status = nullptr;
    // The shared message: the post's text cut to 80 UTF-16 units (never
    // inside a character) with "…", else "查看帖子 #" and the id.
    static QString _postShareTitle(const Post &post);
    // The first non-blank picture as stored, else the video's thumbnail, else none.
    static std::optional<QString> _postSharePreviewMediaUrl(const Post &post);
    void _toggleSelection(const PostShareTarget &target);
    QCoro::Task<> _sendSelected();
    void _retryLoadTargets();
    friend class PostShareToChatSheetTestAccess;
};
