#pragma once

#include "models/conversation.h"
#include "models/message.h"
#include "platform/providers/provider_subscription.h"
#include "platform/system/picked_file.h"
#include "screens/chat/chat_message_rows.h"
#include "screens/chat/chat_room_services.h"
#include "screens/chat/local_picture_thumbnails.h"
#include "widgets/chat/emoji_picker.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class AppBar;
class BackToLatestButton;
class ChatInputField;
class CutShortHighlight;
class LazyListView;
class MessagesNotifier;
class ProviderContainer;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class TypedDrafts;
struct ConversationsState;
struct MessagesState;

// The page of one private conversation: the other user with a presence line
// in the bar, an orange banner while the real-time channel is not connected,
// the messages as a recycling list that grows upward from the newest at the
// bottom, and the composer (quote bar, growing text field, emoji panel,
// pictures). It owns no messages: everything shown comes from the
// conversation's state and every change goes through its notifier. It
// follows the newest message only while the reader is near it, loads older
// history from the list's top, and brings a quoted message into view and
// flashes it (a flash cut short by scrolling away or leaving ends the
// highlight). Pictures and videos picked together upload side by side and
// are sent by the conversation, so leaving the room does not stop them; a
// picture being sent shows its own small copy meanwhile, and a picture pasted
// or dropped without text (a screenshot) goes out as a picked one once its
// preview was answered with 发送.
// A conversation that arrives without its other user (a chat link carries
// only the id) takes that user from the conversation list once the list
// holds the conversation; until then the bar says "聊天" and shows no handle.
// The composer takes the focus when the page shows; what is typed there, with
// its quote, is kept for the conversation while the client runs and comes
// back with the next opening. Escape drops a quote before it leaves the page.
// Right-click on a message (the desktop's long press) opens the message menu;
// a double click toggles a local heart. Reaches its state through the
// provider container it is placed under; every step that resumes after
// waiting stops when the page is gone.
class ChatRoomScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int nearLatestPixels = 800;

    explicit ChatRoomScreen(Conversation conversation, QWidget *parent = nullptr);
    ~ChatRoomScreen() override;

    const Conversation &conversation() const { return _conversation; }

    // For tests and the shell: the views below the bar.
    LazyListView *messageList() const { return _ui.list; }
    const ChatMessageRows &rows() const { return _rows; }
    QWidget *reconnectBanner() const { return _ui.banner; }
    BackToLatestButton *backToLatest() const { return _ui.backToLatest; }
    QLabel *statusLine() const { return _ui.status; }
    QLabel *titleLabel() const { return _ui.name; }
    QWidget *profileAction() const { return _ui.profileAction; }
    ChatInputField *inputField() const { return _ui.input; }
    QWidget *sendButton() const { return _ui.sendButton; }
    QWidget *quoteBar() const { return _ui.quoteBar; }
    QWidget *emojiPanel() const { return _ui.emojiPanel; }
    QWidget *loadingPlaceholder() const { return _ui.placeholder; }
    QWidget *emptyView() const { return _ui.emptyView; }
    const std::optional<Message> &quotedMessage() const { return _quotedMessage; }
    const QSet<qint64> &reactedMessageIds() const { return _reactedMessageIds; }
    bool isLoadingOlder() const { return _isLoadingOlder; }
    QCoro::Task<> loadOlder();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class MediaSource { camera, gallery };

    ChatMessageGroupRow::Actions rowActions();
    void buildUi();
    QWidget *_buildAppBar();
    QWidget *_buildQuickReplyBar();
    QWidget *_buildInputBar();
    QWidget *buildPlaceholder();
    void attachTo(ProviderContainer &container);
    void followConversationList(ProviderContainer &container);
    void takeOtherUserFrom(const ConversationsState &list);
    void showOtherUser();
    void setUp();
    void markReadOverHttp();
    void clearListUnreadLater();
    void onApplicationStateChanged(Qt::ApplicationState state);
    // The conversation counts as open exactly while this room is its window's top page.
    void onTopPageChanged(bool onTop);
    void showState();
    void updateAppBar(const MessagesState &state);
    void updateFollowBookkeeping(const MessagesState &state);
    void refreshRows();
    void updateQuoteBar();
    void updateSendButton();
    QString draftKey() const;
    void restoreDraft(ProviderContainer &container);
    void keepDraft();
    void applyColours();
    qint64 currentUserId() const;
    std::optional<User> otherUser() const { return _conversation.otherUser; }
    MessagesNotifier *notifier() const;

    bool _isNearLatest() const;
    // The reader came back to the newest messages: what arrived below meanwhile is read now.
    void onListScrolled();
    void _scrollToLatest();
    // Out of a jump's window to the newest messages, then to the bottom.
    QCoro::Task<> _goToNewest();
    void _followLatestIfNeeded(bool wasNearLatest);
    void _scrollToMessage(qint64 messageId);
    void endHighlight();
    void _onTextChanged();
    QCoro::Task<> _pickMedia(MediaSource source);
    QCoro::Task<> _sendPastedPicture(QImage picture);
    QCoro::Task<> _sendDroppedFiles(QStringList paths);
    QCoro::Task<bool> _askToSend(QImage picture);
    static void sendPicked(QPointer<ChatRoomScreen> self, QPointer<MessagesNotifier> n, QList<PickedFile> files,
                           bool videosAllowed, bool wasNear);
    QCoro::Task<> _openUserProfile();
    QCoro::Task<> syncFromPull();
    void showSnack(const QString &text, int ms);

    Conversation _conversation;
    ChatRoomServices _services;
    QPointer<ProviderContainer> _container;
    ProviderSubscription _stateSubscription;
    ProviderSubscription _authSubscription;
    ProviderSubscription _listSubscription; // until the list names the other user
    QMetaObject::Connection _errorSubscription;
    bool _leftWindow = false; // the window went inactive or was minimised since the chat opened

    bool _latestInView = true;
    QMetaObject::Connection _activationSubscription;
    ChatMessageRows _rows;
    LocalPictureThumbnails _localPictures{2 * ChatBubble::pictureSide};
    CutShortHighlight *_cutShortHighlight = nullptr;
    // What the rows were last made of.
    struct RowsInput {
        QList<Message> messages;
        qint64 currentUserId = 0;
        std::optional<qint64> highlightMessageId;
        QSet<qint64> heartedIds;
        int windowWidth = 0;
        ChatMessageRows::Footer footer;
    };
    std::optional<RowsInput> _rowsInput;

    bool _showEmojiPicker = false;
    bool _pastePreviewOpen = false; // a pasted or dropped picture asks whether it goes

    std::optional<Message> _quotedMessage;
    std::shared_ptr<TypedDrafts> _drafts; // what is typed here outlives the page, for this conversation
    QSet<qint64> _reactedMessageIds;
    bool _isLoadingOlder = false;
    int _lastMessageCount = 0;
    qint64 _lastServerMessageId = 0;
    bool _hasListBaseline = false;

    struct Ui {
        QWidget *appBar = nullptr;
        QHBoxLayout *barRow = nullptr;
        QHBoxLayout *titleRow = nullptr;
        QLabel *name = nullptr;
        QLabel *status = nullptr;
        QWidget *profileAction = nullptr;
        QWidget *emptyAvatarSlot = nullptr;
        QLabel *emptyName = nullptr;
        QLabel *emptyHandle = nullptr;
        QWidget *banner = nullptr;
        QStackedWidget *body = nullptr;
        QWidget *placeholder = nullptr;
        QWidget *emptyView = nullptr;
        QWidget *missingView = nullptr;
        LazyListView *list = nullptr;
        BackToLatestButton *backToLatest = nullptr;
        QLabel *refreshNotice = nullptr;
        QWidget *quoteBar = nullptr;
        QLabel *quoteSender = nullptr;
        QLabel *quoteText = nullptr;
        QWidget *inputBar = nullptr;
        QToolButton *emojiToggle = nullptr;
        QToolButton *attachButton = nullptr;
        ChatInputField *input = nullptr;
        QStackedWidget *sendSlot = nullptr;
        QWidget *sendButton = nullptr;
        EmojiPicker *emojiPanel = nullptr;
    } _ui;
    // The composer's and the menu's steps, as the user triggers them.
    void _sendMessage();
    void _toggleEmojiPicker();
    void _insertEmoji(const QString &emoji);
    void _toggleReaction(qint64 messageId);
    QCoro::Task<> _showMessageMenu(Message message);
    QCoro::Task<> _showAttachmentOptions();
    QCoro::Task<> _onQuoteTap(std::optional<qint64> quoteMessageId);
    static bool _isVideoFileName(const QString &name);
    friend class ChatRoomScreenTestAccess;
};
