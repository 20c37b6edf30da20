#pragma once

#include "models/community_member.h"
#include "platform/system/picked_file.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class CommunityChatComposer;
class CommunityChatMessageList;
class CommunityChatNotifier;
class EmojiPicker;
class ImagePicker;
class ProviderContainer;
class QLabel;
class QPushButton;
class QToolButton;
class TypedDrafts;

// The group chat of one community: a header with the community's avatar,
// name and online count (a click lists who is online; the info button opens
// the community), the message list, the reply bar while a message is quoted,
// the composer and, under it, the emoji panel; an orange banner under the
// header while the real-time channel is down. The rows, members and sending
// live in the screen's CommunityChatNotifier; the screen keeps what is being
// composed (text, mentioned users, reply target), for this community while
// the client runs, so that it is there again at the next opening; the
// composer takes the focus when the page shows, and Escape drops a reply
// target before it leaves the page. It finds the application's
// provider container once it is placed in the window and starts loading
// then; closing it leaves the conversation's room.
class CommunityChatScreen : public QWidget {
    Q_OBJECT
public:
    // Picks the media to send; tests hand in their own.
    struct MediaSource {
        std::shared_ptr<ImagePicker> picker;
        std::function<QCoro::Task<std::optional<PickedFile>>(QWidget *parent)> pickVideo;
    };

    explicit CommunityChatScreen(qint64 communityId, std::optional<QString> communityName = std::nullopt,
                                 std::optional<QString> communityAvatarUrl = std::nullopt, QWidget *parent = nullptr);
    ~CommunityChatScreen() override;

    qint64 communityId() const { return _communityId; }
    QString displayCommunityName() const;
    CommunityChatNotifier *notifier() const { return _notifier.get(); }
    CommunityChatComposer *composer() const { return _ui.composer; }
    CommunityChatMessageList *messageList() const { return _ui.messages; }
    EmojiPicker *emojiPanel() const { return _ui.emojiPanel; }
    QWidget *replyBar() const { return _ui.replyBar; }
    QLabel *replyLabel() const { return _ui.replyLabel; }
    QLabel *titleLabel() const { return _ui.title; }
    QWidget *reconnectBanner() const { return _ui.banner; }
    QPushButton *onlineButton() const { return _ui.online; }
    QWidget *communityAvatar() const { return _ui.avatar; }
    const QList<qint64> &mentionUserIds() const { return _mentionUserIds; }
    const std::optional<QJsonObject> &replyTarget() const { return _replyTarget; }
    void setMediaSource(MediaSource source) { _media = std::move(source); }
    // The menu of a row: none for recalled, failed and system rows.
    static QList<QPair<QString, QString>> messageMenuOptions(const QJsonObject &row, bool isMine);

protected:
private:
    struct Ui {
        QWidget *header = nullptr;
        QToolButton *back = nullptr;
        QWidget *avatar = nullptr;
        QLabel *title = nullptr;
        QPushButton *online = nullptr;
        QToolButton *info = nullptr;
        QWidget *banner = nullptr;
        CommunityChatMessageList *messages = nullptr;
        QWidget *replyBar = nullptr;
        QLabel *replyLabel = nullptr;
        QLabel *replyPreview = nullptr;
        CommunityChatComposer *composer = nullptr;
        EmojiPicker *emojiPanel = nullptr;
    };

    void buildUi();
    QWidget *buildHeader();
    QWidget *buildReplyBar();
    void attachTo(ProviderContainer &container);
    void showState();
    void showNotice(const QString &text);
    // Loads the members once; false (with `failureNotice` shown) when they could not be loaded.
    QCoro::Task<bool> loadMembers(QString failureNotice);
    std::optional<qint64> myId() const;
    void applyColours();
    // What a draft keeps beside the text.
    struct DraftExtra {
        std::optional<QJsonObject> replyTarget;
        QList<qint64> mentionUserIds;
    };
    QString draftKey() const;
    void restoreDraft(ProviderContainer &container);
    void keepDraft();

    qint64 _communityId;
    std::optional<QString> _communityName;
    std::optional<QString> _communityAvatarUrl;
    Ui _ui;
    std::unique_ptr<CommunityChatNotifier> _notifier;
    QPointer<ProviderContainer> _container;
    QList<qint64> _mentionUserIds; // in insertion order, each once
    std::optional<QJsonObject> _replyTarget;
    std::shared_ptr<TypedDrafts> _drafts; // what is typed here outlives the page, for this community
    bool _showEmojiPicker = false;
    MediaSource _media;
    void _sendMessage();
    void _onTextChanged(const QString &text);
    QCoro::Task<> _showMentionMemberPicker();
    void _insertMention(const CommunityMember &member);
    QCoro::Task<> _insertMentionFromMessage(QJsonObject row);
    void _toggleEmojiPicker();
    void _showMediaPicker();
    QCoro::Task<> _pickAndSend(QString messageType);
    QCoro::Task<> _showMessageMenu(QJsonObject row, bool isMine);
    void _setReplyTarget(std::optional<QJsonObject> target);
    QCoro::Task<> _onQuoteTap(std::optional<qint64> quotedId);
    QCoro::Task<> _loadMoreHistory();
    QCoro::Task<> _loadNewer();
    // Out of a jump's window to the newest page, then to its bottom.
    QCoro::Task<> _goToNewest();
    QCoro::Task<> _showOnlineMembers();
    void _openCommunityDetail();
    friend class CommunityChatScreenTestAccess;
};
