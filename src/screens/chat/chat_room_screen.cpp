/*
 * Drives the page of one conversation: a stack of views for its messages, with a bar naming the
 * other user above and a composer below. Widgets are built first; once a provider container is
 * reached, attachTo reads the services and subscribes, and from then on state changes pass through
 * showState to the app bar, the visible view and the rows. User actions go the other way, to the
 * conversation's messages notifier, whose new state comes back through the subscription. Work that
 * waits runs as detached coroutines, which check that the page still exists before they touch it
 * again. ChatRoomState is shared with the rest of the app and says which conversation is open.
 */
#include "screens/chat/chat_room_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "platform/providers/container_attachment.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/file_drop_target.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/input/back_navigation.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/input/scroll_keys.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/navigation/top_page_watch.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/auth/auth_provider.h"
#include "providers/chat_room_state.h"
#include "providers/composer/typed_drafts.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/messages/messages_notifier.h"
#include "routes/app_routes.h"
#include "screens/chat/chat_input_field.h"
#include "screens/post/image_viewer_screen.h"
#include "screens/profile/user_profile_screen.h"
#include "services/realtime/websocket_service.h"
#include "utils/image_utils.h"
#include "utils/picked_pictures.h"
#include "utils/picker_error_utils.h"
#include "utils/picture_fit.h"
#include "widgets/chat/back_to_latest_button.h"
#include "widgets/chat/cut_short_highlight.h"
#include "widgets/chat/emoji_picker.h"
#include "widgets/chat/picture_send_preview.h"
#include "widgets/chat/reconnect_banner.h"
#include "widgets/page_background.h"
#include "widgets/sheets/plindor_bottom_sheet.h"
#include "widgets/states/empty_state_widget.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Ids from this value up belong to messages the server has not numbered: they cannot be recalled,
// and they do not count as the latest server message when the list decides whether to follow. An
// id of 999,999,999,999 still counts as a server id.
constexpr qint64 firstLocalId = 1'000'000'000'000;
// How long the notice stays up after a pull has finished syncing.
constexpr int refreshNoticeMs = 600;
const QColor onlineGreen = QColor::fromRgba(0xFF00BA7C);

// A button without text says what it does in its tooltip.
QToolButton *iconButton(const QString &icon, const QString &tooltip)
{
    // Made without a parent: the layout it is added to gives it one. The asset path is kept as a
    // property so that tint can draw the icon again in another colour, and so that applyColours
    // can find these buttons. The button stays blank until tint has run.
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("iconAsset", icon);
    button->setToolTip(tooltip);
    return button;
}

void tint(QToolButton *button, const QColor &colour)
{
    // The colour is fixed in the pixmap, so this has to run again after a change of the palette or
    // of the iconAsset property.
    button->setIcon(QIcon(SvgIcon::pixmap(button->property("iconAsset").toString(), QSize(24, 24), colour)));
}

QString nameOf(const std::optional<User> &user)
{
    // A display name that is unset or empty falls back to the user name; with no user the result
    // is empty, which makes setShownText hide the label.
    if (!user)
        return {};
    return user->displayName && !user->displayName->isEmpty() ? *user->displayName : user->username;
}

// "@" and the user name; nothing for an unknown user, never a lone "@".
QString handleOf(const std::optional<User> &user)
{
    return user && !user->username.isEmpty() ? QStringLiteral("@") + user->username : QString();
}

// A label that shows only while it has something to say.
void setShownText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// Runs an action on a left click of the watched widget.
class Clickable : public QObject {
public:
    // The watched widget is the parent, so the filter is deleted with it and whoever creates one
    // need not keep the pointer.
    Clickable(QWidget *target, std::function<void()> action) : QObject(target), _action(std::move(action))
    {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning true stops the release here, so the widget does not handle it a second time;
        // other events go on to the widget as usual.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            _action();
            return true;
        }
        return false;
    }

private:
    std::function<void()> _action;
};

} // namespace

ChatRoomScreen::ChatRoomScreen(Conversation conversation, QWidget *parent)
    : QWidget(parent), _conversation(std::move(conversation)),
      _rows(rowActions(), [this] { startDetached(loadOlder(), QStringLiteral("older messages")); })
{
    // The widgets have to exist before the theme and the container are followed, because both
    // callbacks write to them. Until the container is reached, _container is unset and notifier()
    // gives null, which is why the methods below check for it.
    buildUi();
    followTheme(this, [this] { applyColours(); });
    // A picture's small copy, made aside, joins its bubble when it is ready.
    connect(&_localPictures, &LocalPictureThumbnails::made, this, [this] {
        // The messages are the same as before, so refreshRows would take its shortcut and return.
        // Dropping the remembered input forces the rows to be built with the new picture.
        _rowsInput.reset();
        refreshRows();
    });
    attachWhenContainerReached(this, [this](ProviderContainer &container) { attachTo(container); });
}

ChatMessageGroupRow::Actions ChatRoomScreen::rowActions()
{
    // Called from the constructor's initialiser list, before any widget exists. The lambdas may
    // therefore capture this but must not use members until a row calls them; _cutShortHighlight,
    // for one, is set later in buildUi.
    ChatMessageGroupRow::Actions actions;
    actions.showMenu = [this](const Message &message) {
        startDetached(_showMessageMenu(message), QStringLiteral("message menu"));
    };
    actions.toggleHeart = [this](qint64 id) { _toggleReaction(id); };
    actions.quoteTapped = [this](qint64 id) { startDetached(_onQuoteTap(id), QStringLiteral("quote jump")); };
    actions.retryImage = [this](qint64 id) {
        if (MessagesNotifier *n = notifier())
            startDetached(n->retryImageUpload(id), QStringLiteral("image retry"));
    };
    actions.retryMessage = [this](const Message &message) {
        if (MessagesNotifier *n = notifier())
            n->retryFailedMessage(message.id);
    };
    actions.openImage = [this](const QString &url) { PostViewer::ImageViewerScreen::show(this, {url}, 0); };
    // The push yields a QVariant that nobody needs here, so a small coroutine awaits it and drops
    // the result. The task is passed as a parameter, not captured: parameters live in the
    // coroutine's frame, while captures would go with the temporary lambda.
    actions.openPost = [this](qint64 postId) {
        if (Navigator *navigator = Navigator::of(this))
            startDetached([](QCoro::Task<QVariant> pushing) -> QCoro::Task<> { co_await std::move(pushing); }(
                                                                navigator->pushNamed(AppRoutes::postDetailId(postId))),
                          QStringLiteral("open post"));
    };
    actions.highlightEnded = [this] { endHighlight(); };
    actions.highlightLeft = [this] { _cutShortHighlight->flashLeft(); };
    return actions;
}

ChatRoomScreen::~ChatRoomScreen()
{
    // Also when the session's container went first (a page can be deleted after its session ended): a
    // conversation left marked open would count none of its new messages as unread afterwards.
    ChatRoomState::leave(this);
    QObject::disconnect(_errorSubscription);
    QObject::disconnect(_activationSubscription);
    // Closed before endHighlight below, so that the change of state it makes does not call
    // showState on a page that is being destroyed.
    _stateSubscription.close();
    // A flash still running ends with the room: a highlight left set would keep the next opening
    // from following new messages.
    endHighlight();
    // The adapter is a member and is destroyed before the base class deletes the child widgets.
    // The list must let go of it here, or it would outlive the rows it points to.
    _ui.list->setAdapter(nullptr);
}

void ChatRoomScreen::buildUi()
{
    // Widgets are made in the order they depend on each other: the list comes before the highlight
    // watcher, the button and the notice laid over it, and the scroll keys need both the list and
    // the input field. showOtherUser comes last because it fills labels of the app bar and of the
    // empty view.
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildAppBar());
    _ui.banner = new ReconnectBanner;
    column->addWidget(_ui.banner);

    // Four pages share this place: placeholder, empty, missing and list. The first one added is
    // the current one, so the placeholder shows until showState chooses.
    _ui.body = new QStackedWidget;
    _ui.placeholder = buildPlaceholder();
    _ui.body->addWidget(_ui.placeholder);

    _ui.emptyView = new QWidget;
    auto *empty = new QVBoxLayout(_ui.emptyView);
    empty->addStretch(1);
    _ui.emptyAvatarSlot = new QWidget;
    new QHBoxLayout(_ui.emptyAvatarSlot);
    _ui.emptyAvatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    empty->addWidget(_ui.emptyAvatarSlot, 0, Qt::AlignHCenter);
    _ui.emptyName = new PlainLabel;
    setFontStyle(_ui.emptyName, 17, QFont::Bold);
    empty->addWidget(_ui.emptyName, 0, Qt::AlignHCenter);
    _ui.emptyHandle = new PlainLabel;
    _ui.emptyHandle->setObjectName(QStringLiteral("emptyHandle"));
    empty->addWidget(_ui.emptyHandle, 0, Qt::AlignHCenter);
    empty->addWidget(new EmptyStateWidget(QStringLiteral("assets/icons/chat_bubble_outline.svg"),
                                          QStringLiteral("暂无消息"), QStringLiteral("发一条开始聊天吧")));
    empty->addStretch(1);
    _ui.body->addWidget(_ui.emptyView);
    _ui.missingView =
        new EmptyStateWidget(QStringLiteral("assets/icons/chat_bubble_outline.svg"), QStringLiteral("会话不存在"));
    _ui.body->addWidget(_ui.missingView);

    _ui.list = new LazyListView;
    // Reversed, the list has its newest message at scroll offset 0. _isNearLatest, _scrollToLatest
    // and the first showing of the list all count on that.
    _ui.list->setReversed(true);
    _ui.list->setEstimatedRowHeight(56);
    _ui.list->setAdapter(&_rows);
    _ui.list->setRefreshHandler([this] { return syncFromPull(); });
    // Scrolling up near the oldest message shown brings the next page of history, after the
    // list's layout pass that noticed it.
    connect(
        _ui.list, &LazyListView::loadMoreRequested, this,
        [this] {
        if (_container && _container->read(messagesProvider(_conversation.id)).hasMore)
            startDetached(loadOlder(), QStringLiteral("older messages"));
        },
        Qt::QueuedConnection);
    CutShortHighlight::Hooks highlight;
    highlight.highlighted = [this] {
        return _container ? _container->read(messagesProvider(_conversation.id)).highlightMessageId : std::nullopt;
    };
    highlight.isShown = [this](qint64 id) {
        // A message can have a row in the adapter and still not be shown: the lazy list has no
        // widget for a row it has not laid out. Both are checked, the row number first, since it
        // is negative for a message without a row.
        const int row = _rows.rowOfMessage(id);
        return row >= 0 && _ui.list->rowWidget(row) != nullptr;
    };
    highlight.clear = [this] { endHighlight(); };
    _cutShortHighlight = new CutShortHighlight(_ui.list, std::move(highlight), this);
    connect(_ui.list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatRoomScreen::onListScrolled);
    _ui.backToLatest = new BackToLatestButton(_ui.list);
    connect(_ui.backToLatest, &QPushButton::clicked, this,
            [this] { startDetached(_goToNewest(), QStringLiteral("newest messages")); });
    _ui.body->addWidget(_ui.list);
    // A child of the list that is in no layout: syncFromPull gives it its place each time it is
    // shown.
    _ui.refreshNotice = new PlainLabel(QStringLiteral("刷新成功"), _ui.list);
    _ui.refreshNotice->setAlignment(Qt::AlignCenter);
    _ui.refreshNotice->hide();
    column->addWidget(_ui.body, 1);

    column->addWidget(_buildQuickReplyBar());
    _ui.inputBar = _buildInputBar();
    column->addWidget(_ui.inputBar);
    ScrollKeys::pageFrom(_ui.input, _ui.list);
    _ui.emojiPanel = new EmojiPicker;
    _ui.emojiPanel->setFixedHeight(300);
    _ui.emojiPanel->hide();
    connect(_ui.emojiPanel, &EmojiPicker::emojiChosen, this, &ChatRoomScreen::_insertEmoji);
    // Closing goes through the toggle instead of hiding the panel directly, so that the flag, the
    // button's icon and the keyboard focus change along with it.
    BackNavigation::setClosablePanel(_ui.emojiPanel, [this] { _toggleEmojiPicker(); });
    column->addWidget(_ui.emojiPanel);
    showOtherUser();
}

QWidget *ChatRoomScreen::_buildAppBar()
{
    // The title row and the bar row are kept as members because the avatar and the profile button
    // are added to them later, when showOtherUser first has a user.
    _ui.appBar = new QWidget;
    _ui.appBar->setObjectName(QStringLiteral("chatAppBar"));
    auto *row = new QHBoxLayout(_ui.appBar);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(6);
    QToolButton *back = iconButton(QStringLiteral("assets/icons/arrow_back.svg"), QStringLiteral("返回"));
    back->setObjectName(QStringLiteral("chatBack"));
    BackNavigation::setBackControl(back);
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    row->addWidget(back);

    auto *title = new QWidget;
    title->setObjectName(QStringLiteral("chatTitle"));
    _ui.titleRow = new QHBoxLayout(title);
    _ui.titleRow->setContentsMargins(0, 0, 0, 0);
    _ui.titleRow->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    _ui.name = new PlainLabel;
    setFontStyle(_ui.name, 16, QFont::Bold);
    _ui.status = new PlainLabel;
    setFontStyle(_ui.status, 12);
    _ui.status->hide();
    texts->addWidget(_ui.name);
    texts->addWidget(_ui.status);
    _ui.titleRow->addLayout(texts, 1);
    new Clickable(title, [this] { startDetached(_openUserProfile(), QStringLiteral("open profile")); });
    row->addWidget(title, 1);
    _ui.barRow = row;
    return _ui.appBar;
}

// Shows who the chat is with where the page names them; the avatars and the profile action come once a
// user is known.
void ChatRoomScreen::showOtherUser()
{
    // Runs while the page is built and again if the conversation list supplies the user later. The
    // texts are set every time, the widgets below just once.
    const std::optional<User> user = otherUser();
    _ui.name->setText(user ? nameOf(user) : QStringLiteral("聊天"));
    setShownText(_ui.emptyName, nameOf(user));
    setShownText(_ui.emptyHandle, handleOf(user));
    _ui.emptyAvatarSlot->setVisible(user.has_value());
    // The profile button doubles as the mark that the avatars exist. Without this check a second
    // call with a known user would add another avatar to the title and to the empty view.
    if (!user || _ui.profileAction)
        return;
    _ui.titleRow->insertWidget(0, ImageUtils::buildAvatar(user, 20));
    _ui.emptyAvatarSlot->layout()->addWidget(ImageUtils::buildAvatar(user, 40));
    QToolButton *profile = iconButton(QStringLiteral("assets/icons/person.svg"), QStringLiteral("查看主页"));
    connect(profile, &QToolButton::clicked, this,
            [this] { startDetached(_openUserProfile(), QStringLiteral("open profile")); });
    // Tinted here because the button may be made after the last applyColours pass, and it has no
    // icon until it is tinted.
    tint(profile, AppColors::textSecondary());
    _ui.profileAction = profile;
    _ui.barRow->addWidget(profile);
}

QWidget *ChatRoomScreen::buildPlaceholder()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // The one stretch is above the shapes, which pushes them to the bottom, where the newest
    // messages will stand.
    column->addStretch(1);
    for (int i = 0; i < 5; ++i) {
        auto *shape = new QWidget;
        shape->setObjectName(QStringLiteral("placeholderBubble"));
        // Widths run 96, 138, 180, 96, 138 for the five shapes, and the sides alternate from the
        // left, so they look like a conversation between two people.
        shape->setFixedSize(96 + 42 * (i % 3), 34);
        shape->setStyleSheet(QStringLiteral("#placeholderBubble { background: %1; border-radius: 16px; }")
                                 .arg(QColor(0xE1, 0xE8, 0xED).name()));
        column->addWidget(shape, 0, i % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    return box;
}

QWidget *ChatRoomScreen::_buildQuickReplyBar()
{
    // Shows the message being quoted in the reply. It starts hidden; updateQuoteBar fills it and
    // shows it while _quotedMessage is set.
    _ui.quoteBar = new QWidget;
    _ui.quoteBar->setObjectName(QStringLiteral("quoteBar"));
    auto *row = new QHBoxLayout(_ui.quoteBar);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto *stripe = new QWidget;
    stripe->setFixedWidth(3);
    stripe->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::accent().name()));
    row->addWidget(stripe);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _ui.quoteSender = new PlainLabel;
    setFontStyle(_ui.quoteSender, 12, QFont::Bold);
    setTextColor(_ui.quoteSender, &AppColors::accent);
    _ui.quoteText = new PlainLabel;
    setFontStyle(_ui.quoteText, 13);
    texts->addWidget(_ui.quoteSender);
    texts->addWidget(_ui.quoteText);
    row->addLayout(texts, 1);
    QToolButton *close = iconButton(QStringLiteral("assets/icons/close.svg"), QStringLiteral("取消引用"));
    close->setObjectName(QStringLiteral("quoteClose"));
    tint(close, AppColors::textSecondary());
    // Shared by the close button and by back navigation. updateQuoteBar has to follow the reset:
    // it hides the bar and also takes the quote out of the saved draft.
    const auto dropQuote = [this] {
        _quotedMessage.reset();
        updateQuoteBar();
    };
    connect(close, &QToolButton::clicked, this, dropQuote);
    row->addWidget(close);
    _ui.quoteBar->hide();
    BackNavigation::setClosablePanel(_ui.quoteBar, dropQuote);
    return _ui.quoteBar;
}

QWidget *ChatRoomScreen::_buildInputBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("inputBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    _ui.emojiToggle = iconButton(QStringLiteral("assets/icons/emoji_outlined.svg"), QStringLiteral("表情"));
    connect(_ui.emojiToggle, &QToolButton::clicked, this, &ChatRoomScreen::_toggleEmojiPicker);
    _ui.attachButton = iconButton(QStringLiteral("assets/icons/add_circle.svg"), QStringLiteral("图片/视频"));
    PointerMenus::bindMenuButton(_ui.attachButton);
    connect(_ui.attachButton, &QToolButton::clicked, this,
            [this] { startDetached(_showAttachmentOptions(), QStringLiteral("attachments")); });
    _ui.input = new ChatInputField;
    Navigator::setInitialFocus(_ui.input);
    // Typing notices hang on userEdited, while the send button follows textChanged, which covers
    // changes of the text from any source.
    connect(_ui.input, &ChatInputField::userEdited, this, &ChatRoomScreen::_onTextChanged);
    connect(_ui.input, &QPlainTextEdit::textChanged, this, [this] { updateSendButton(); });
    connect(_ui.input, &ChatInputField::sendRequested, this, &ChatRoomScreen::_sendMessage);
    connect(_ui.input, &ChatInputField::picturePasted, this, [this](const QImage &picture) {
        startDetached(_sendPastedPicture(picture), QStringLiteral("pasted picture"));
    });
    // Installed on the whole page, so a picture can be dropped on the messages as well as on the
    // input field.
    FileDropTarget::install(this, [this](const QStringList &paths) {
        startDetached(_sendDroppedFiles(paths), QStringLiteral("dropped pictures"));
    });

    // Page 0 is blank and page 1 holds the send button; updateSendButton switches by these
    // indexes, so the order of the two addWidget calls matters. The fixed size keeps the input
    // field from changing width when the button comes and goes.
    _ui.sendSlot = new QStackedWidget;
    _ui.sendSlot->setFixedSize(40, 40);
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("chat-send-empty"));
    QToolButton *send = iconButton(QStringLiteral("assets/icons/send.svg"), QStringLiteral("发送"));
    send->setObjectName(QStringLiteral("chat-send-button"));
    connect(send, &QToolButton::clicked, this, &ChatRoomScreen::_sendMessage);
    _ui.sendButton = send;
    _ui.sendSlot->addWidget(empty);
    _ui.sendSlot->addWidget(send);

    row->addWidget(_ui.emojiToggle, 0, Qt::AlignBottom);
    row->addWidget(_ui.attachButton, 0, Qt::AlignBottom);
    row->addWidget(_ui.input, 1, Qt::AlignBottom);
    row->addWidget(_ui.sendSlot, 0, Qt::AlignBottom);
    return bar;
}

void ChatRoomScreen::attachTo(ProviderContainer &container)
{
    // The services are read before setUp uses them, and the draft is restored before the state is
    // first shown. The subscriptions call showState for later changes; the call at the end does
    // the first drawing.
    _container = &container;
    _services = container.read(chatRoomServicesProvider);
    _stateSubscription = container.listen(
        messagesProvider(_conversation.id), [this](const MessagesState &) { showState(); }, false);
    // Which rows are the user's own depends on the signed-in user, so a change of sign-in has to
    // redraw them too.
    _authSubscription = container.listen(
        authProvider, [this](const AuthState &) { showState(); }, false);
    followConversationList(container);
    restoreDraft(container);
    setUp();
    showState();
}

QString ChatRoomScreen::draftKey() const
{
    // One draft for each conversation: conversation 42 keeps its text under "chat:42".
    return QStringLiteral("chat:%1").arg(_conversation.id);
}

// The text and quote left here the last time this conversation was open come back, and are kept
// again at every change.
void ChatRoomScreen::restoreDraft(ProviderContainer &container)
{
    _drafts = container.read(typedDraftsProvider);
    if (const std::optional<TypedDrafts::Draft> draft = _drafts->find(draftKey())) {
        // The pointer form of any_cast gives null when the draft holds no quote, instead of
        // throwing.
        if (const auto *quote = std::any_cast<Message>(&draft->extra))
            _quotedMessage = *quote;
        // The text goes in before updateQuoteBar, because that call saves the draft again from
        // what the field holds. The other way round it would store an empty text under this key
        // until the next edit.
        _ui.input->setTextQuietly(draft->text, int(draft->text.size()));
        updateQuoteBar();
    }
    connect(_ui.input, &QPlainTextEdit::textChanged, this, &ChatRoomScreen::keepDraft);
}

void ChatRoomScreen::keepDraft()
{
    // updateQuoteBar can call this before restoreDraft has fetched the store. Text and quote are
    // saved together, so after a message is sent the emptied field replaces the old draft.
    if (!_drafts)
        return;
    TypedDrafts::Draft draft{_ui.input->toPlainText()};
    if (_quotedMessage)
        draft.extra = *_quotedMessage;
    _drafts->keep(draftKey(), std::move(draft));
}

void ChatRoomScreen::followConversationList(ProviderContainer &container)
{
    // Only a chat that ought to have another user but came without one needs the list; a community
    // conversation does not look for one.
    if (otherUser() || _conversation.isCommunity())
        return;
    _listSubscription = container.listen(
        conversationsProvider, [this](const ConversationsState &list) { takeOtherUserFrom(list); }, false);
    // The list may hold the user already, so it is read once now. The subscription has to be
    // stored before this call, which closes it when the user is found.
    takeOtherUserFrom(container.read(conversationsProvider));
}

void ChatRoomScreen::takeOtherUserFrom(const ConversationsState &list)
{
    // An entry with the right id but no user yet does not count: the subscription stays open and
    // the next change of the list is tried.
    const auto known = std::find_if(list.conversations.cbegin(), list.conversations.cend(),
                                    [this](const Conversation &c) { return c.id == _conversation.id && c.otherUser; });
    if (known == list.conversations.cend())
        return;
    _conversation.otherUser = known->otherUser;
    _listSubscription.close();
    showOtherUser();
    // A quote restored from the draft may be waiting for this name: the bar names the other user
    // as the sender.
    updateQuoteBar();
    if (!_container)
        return;
    updateAppBar(_container->read(messagesProvider(_conversation.id)));
    _rowsInput.reset(); // the rows' avatars come from the other user too
    refreshRows();
}

void ChatRoomScreen::setUp()
{
    ChatRoomState::setConversation(_conversation.id, this);
    new TopPageWatch(this, [this](bool onTop) { onTopPageChanged(onTop); });
    QPointer<ChatRoomScreen> self(this);
    // Runs on the next turn of the event loop, and not at all if the page is deleted first, since
    // the page is the timer's context. The other user is read when the timer fires, so one taken
    // from the list in the meantime is passed on; an unknown one goes as an empty optional.
    QTimer::singleShot(0, this, [this] {
        if (MessagesNotifier *n = notifier())
            n->init(currentUserId(), otherUser() ? std::optional<qint64>(otherUser()->id) : std::nullopt);
    });
    if (_services.webSocket) {
        _errorSubscription =
            connect(_services.webSocket, &WebSocketService::errorStream, this,
                    [this](const QString &text) { showSnack(QStringLiteral("连接异常: ") + text, 3000); });
        // With no live socket, the read mark for opening the chat goes over HTTP.
        if (!_services.webSocket->isConnected())
            markReadOverHttp();
    }
    clearListUnreadLater();
    _activationSubscription =
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ChatRoomScreen::onApplicationStateChanged);
}

void ChatRoomScreen::markReadOverHttp()
{
    if (!_services.markRead)
        return;
    // Drops the response so that the task has the type startDetached takes. As a parameter, the
    // awaited task lives in the coroutine's own frame and not in the lambda.
    auto markRead = [](QCoro::Task<RawApiResponse> marking) -> QCoro::Task<> {
        co_await std::move(marking); // a failed mark only leaves the server's count as it was
    };
    startDetached(markRead(_services.markRead(_conversation.id)), QStringLiteral("chat mark read"));
}

void ChatRoomScreen::clearListUnreadLater()
{
    // Clears the count held by the app's conversation list. Telling the server is a separate step,
    // which the callers take through markRead, markReadIfOwed or HTTP.
    QTimer::singleShot(0, this, [this] {
        if (_container)
            _container->readNotifier(conversationsProvider).clearConversationUnread(_conversation.id);
    });
}

// Back in the window with the chat open: what arrived while the window was
// inactive or minimised is in front of the user now, so it is read. Only a
// return counts: the window becoming active as the chat opens (opening has
// marked it read already) marks nothing again.
void ChatRoomScreen::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive) {
        _leftWindow = true;
        return;
    }
    // The exchange reads the flag and clears it in one step: inactive sets it, the first active
    // finds it set and goes on, a second active finds it cleared and stops. It stands first in the
    // condition so that it is cleared even when this room is covered by another page;
    // onTopPageChanged then does the marking once the room is uncovered.
    if (!std::exchange(_leftWindow, false) || !ChatRoomState::isSetBy(this))
        return;
    if (_services.webSocket && _services.webSocket->isConnected()) {
        if (MessagesNotifier *n = notifier())
            n->markRead();
    } else {
        markReadOverHttp();
    }
    clearListUnreadLater();
}

void ChatRoomScreen::onTopPageChanged(bool onTop)
{
    // A covered room stops being the open conversation, so that messages arriving meanwhile are
    // not taken as seen.
    if (!onTop) {
        ChatRoomState::leave(this);
        return;
    }
    ChatRoomState::setConversation(_conversation.id, this);
    // Uncovered: what arrived while another page was on top is read now.
    if (MessagesNotifier *n = notifier())
        n->markReadIfOwed();
    clearListUnreadLater();
}

MessagesNotifier *ChatRoomScreen::notifier() const
{
    // Looked up on each call and null until the page is attached. A coroutine should not carry the
    // plain pointer across a wait: those below use it before waiting, ask again afterwards, or
    // hold it in a QPointer.
    return _container ? &_container->readNotifier(messagesProvider(_conversation.id)) : nullptr;
}

qint64 ChatRoomScreen::currentUserId() const
{
    // 0 stands for nobody signed in or a page not yet attached.
    if (!_container)
        return 0;
    const AuthState auth = _container->read(authProvider);
    return auth.user ? auth.user->id : 0;
}

void ChatRoomScreen::showState()
{
    if (!_container)
        return;
    // The one place that turns state into what is visible. The app bar and the banner come first
    // because they apply to every view, including those without messages.
    const MessagesState state = _container->read(messagesProvider(_conversation.id));
    updateAppBar(state);
    _ui.banner->setVisible(!state.wsConnected);
    // Nothing can be written to a conversation the user does not have.
    const bool missing = state.conversationMissing && state.messages.isEmpty();
    _ui.inputBar->setVisible(!missing);
    // The emoji panel is a sibling of the input bar, not a part of it, so it has to be hidden
    // separately.
    if (missing)
        _ui.emojiPanel->hide();
    if (state.messages.isEmpty()) {
        // With no messages, a missing conversation wins over loading, and loading wins over the
        // empty view, so that "no messages" is not claimed while the first page is still on its
        // way.
        _ui.body->setCurrentWidget(missing ? _ui.missingView : state.isLoading ? _ui.placeholder : _ui.emptyView);
        // Also with nothing to show, so that rows left from an earlier list are removed.
        refreshRows();
        return;
    }
    // Read before the page is switched, which would make the test useless. When the list comes up
    // in place of another view, it starts at the newest message; the offset is set last, after
    // updateFollowBookkeeping has filled the rows.
    const bool firstList = _ui.body->currentWidget() != _ui.list;
    _ui.body->setCurrentWidget(_ui.list);
    if (MessagesNotifier *n = notifier())
        _ui.backToLatest->setListEndsEarly(n->showsJumpWindow());
    updateFollowBookkeeping(state);
    if (firstList)
        _ui.list->setScrollOffset(0);
}

void ChatRoomScreen::updateFollowBookkeeping(const MessagesState &state)
{
    const int count = int(state.messages.size());
    qint64 latestServerId = 0;
    // The list runs from newest to oldest, so the first message with a server id is the latest one
    // the server knows. Local messages still being sent are passed over.
    for (const Message &message : state.messages)
        if (message.id < firstLocalId) {
            latestServerId = message.id;
            break;
        }
    // The first list has nothing to be compared with: it sets the baseline and does not scroll, as
    // showState places it itself.
    if (!_hasListBaseline) {
        _lastMessageCount = count;
        _lastServerMessageId = latestServerId;
        _hasListBaseline = true;
        refreshRows();
        return;
    }
    // Measured before refreshRows, because adding rows can move the scroll position and a reader
    // at the bottom might no longer seem to be there.
    const bool wasNear = _isNearLatest();
    // Both numbers must grow. From 30 messages with latest id 500 to 31 with 501, the list
    // follows. A page of history takes 30 to 60 but leaves the latest at 500, and a local message
    // adds one without a new server id: neither follows. A highlight holds the list where the jump
    // took it.
    const bool follow = !state.highlightMessageId && count > _lastMessageCount && latestServerId > _lastServerMessageId;
    _lastMessageCount = count;
    _lastServerMessageId = latestServerId;
    refreshRows();
    if (follow)
        _followLatestIfNeeded(wasNear);
}

void ChatRoomScreen::refreshRows()
{
    if (!_container)
        return;
    const MessagesState state = _container->read(messagesProvider(_conversation.id));
    ChatMessageGroupRow::Context context;
    context.otherUser = otherUser();
    context.highlightMessageId = state.highlightMessageId;
    context.heartedIds = _reactedMessageIds;
    context.windowWidth = window() ? window()->width() : width();
    const qint64 me = currentUserId();
    // The footer shows while there is more history or a page is loading, and its second value says
    // that loading is under way. An empty list has none.
    ChatMessageRows::Footer footer{state.hasMore || _isLoadingOlder, _isLoadingOlder};
    if (state.messages.isEmpty())
        footer = {};
    // Presence, typing and the channel's state leave the rows as they are: they are grouped again only
    // when something they show changed. The held list makes one sharing its data the same list.
    const bool sameMessages = _rowsInput && state.messages.constData() == _rowsInput->messages.constData()
                              && state.messages.size() == _rowsInput->messages.size();
    if (sameMessages && _rowsInput->currentUserId == me && _rowsInput->highlightMessageId == context.highlightMessageId
        && _rowsInput->heartedIds == context.heartedIds && _rowsInput->windowWidth == context.windowWidth
        && _rowsInput->footer.shown == footer.shown && _rowsInput->footer.loading == footer.loading)
        return;
    // Every value compared above has to be stored here, and anything new that the rows show
    // belongs in both places, or a change of it would not be drawn.
    _rowsInput =
        RowsInput{state.messages, me, context.highlightMessageId, context.heartedIds, context.windowWidth, footer};
    // The thumbnails are updated before their pictures are handed to the rows. Those not ready yet
    // follow through the made signal connected in the constructor.
    _localPictures.update(state.messages);
    context.localPictures = _localPictures.pictures();
    _rows.update(ChatMessageGrouping::_groupMessages(state.messages, me, QDateTime::currentDateTime()), me, context,
                 footer, _ui.list);
}

void ChatRoomScreen::updateAppBar(const MessagesState &state)
{
    // Presence reported in the messages state wins over the value that came with the user. If both
    // are unset the status is unknown, not offline, and the handle is shown instead.
    const std::optional<bool> presence =
        state.otherUserIsOnline ? state.otherUserIsOnline : (otherUser() ? otherUser()->isOnline : std::nullopt);
    QString text;
    std::function<QColor()> colour = &AppColors::textSecondary;
    // Typing is the news: it wins over a known presence while it lasts.
    if (state.otherUserTyping) {
        text = QStringLiteral("正在输入...");
        colour = &AppColors::accent;
    } else if (presence) {
        text = *presence ? QStringLiteral("在线") : QStringLiteral("离线");
        if (*presence)
            colour = [] { return onlineGreen; };
    } else {
        text = handleOf(otherUser());
    }
    setShownText(_ui.status, text);
    setTextColor(_ui.status, std::move(colour));
    QFont font = _ui.status->font();
    // Set in both directions, because the same label goes back to plain text when typing ends.
    font.setItalic(state.otherUserTyping);
    _ui.status->setFont(font);
}

bool ChatRoomScreen::_isNearLatest() const
{
    // Without the list on screen there is nothing to have scrolled away from, so the answer is
    // yes.
    if (_ui.body->currentWidget() != _ui.list)
        return true;
    return std::abs(_ui.list->scrollOffset()) <= nearLatestPixels;
}

void ChatRoomScreen::onListScrolled()
{
    const bool inView = _isNearLatest();
    // The scroll bar reports each step; the rest runs only when the newest message comes into view
    // or leaves it.
    if (inView == _latestInView)
        return;
    _latestInView = inView;
    // The shared flag describes the open conversation, so a room that is not the open one must not
    // write it. The page's own flag is already updated above.
    if (!ChatRoomState::isOpen(_conversation.id))
        return;
    ChatRoomState::setLatestInView(inView);
    MessagesNotifier *n = notifier();
    // Returning to the newest message settles a read mark still owed, provided the conversation
    // counts as seen.
    if (inView && n && ChatRoomState::isSeen(_conversation.id))
        n->markReadIfOwed();
}

void ChatRoomScreen::_scrollToLatest()
{
    // Asked again here because the callers go through a zero timer, and the view can have changed
    // by the time it fires.
    if (_ui.body->currentWidget() == _ui.list)
        _ui.list->setScrollOffset(0);
}

QCoro::Task<> ChatRoomScreen::_goToNewest()
{
    // Loading the newest messages can take a while and the page may be closed meanwhile, so it is
    // checked before the scroll is scheduled.
    QPointer<ChatRoomScreen> self(this);
    if (MessagesNotifier *n = notifier()) {
        QCoro::Task<> showing = n->showNewest();
        co_await std::move(showing);
    }
    if (self)
        QTimer::singleShot(0, this, [this] { _scrollToLatest(); });
}

void ChatRoomScreen::_followLatestIfNeeded(bool wasNearLatest)
{
    if (wasNearLatest)
        QTimer::singleShot(0, this, [this] { _scrollToLatest(); });
}

QCoro::Task<> ChatRoomScreen::loadOlder()
{
    MessagesNotifier *n = notifier();
    // Lets one load run at a time. The scroll position and the row footer can both ask for
    // history; a request that comes during a load returns at once.
    if (_isLoadingOlder || !n)
        co_return;
    QPointer<ChatRoomScreen> self(this);
    _isLoadingOlder = true;
    refreshRows();
    std::exception_ptr failure;
    try {
        QCoro::Task<> loading = n->loadMore();
        co_await std::move(loading);
    } catch (...) {
        // The exception is held back so that the loading flag is cleared first; left set, it would
        // block every later load. It is then passed on to whoever runs the task.
        failure = std::current_exception();
    }
    if (self) {
        _isLoadingOlder = false;
        refreshRows();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ChatRoomScreen::syncFromPull()
{
    MessagesNotifier *n = notifier();
    // The list's refresh handler hands out this task, so the pull lasts as long as the sync does.
    // The notice appears after a sync that ended without an exception.
    if (!n)
        co_return;
    QPointer<ChatRoomScreen> self(this);
    QCoro::Task<> syncing = n->syncIncremental();
    co_await std::move(syncing);
    if (!self)
        co_return;
    // A strip 32 pixels high along the bottom edge: in a viewport 600 high it starts at 568. It is
    // worked out anew each time, since no layout moves it when the window changes size.
    _ui.refreshNotice->setGeometry(0, _ui.list->viewport()->height() - 32, _ui.list->viewport()->width(), 32);
    _ui.refreshNotice->show();
    _ui.refreshNotice->raise();
    // The notice itself is the timer's context, so the timer does nothing if the notice is gone by
    // then.
    QTimer::singleShot(refreshNoticeMs, _ui.refreshNotice, &QWidget::hide);
}

QCoro::Task<> ChatRoomScreen::_onQuoteTap(std::optional<qint64> quoteMessageId)
{
    MessagesNotifier *n = notifier();
    if (!quoteMessageId || !n)
        co_return;
    QPointer<ChatRoomScreen> self(this);
    const qint64 id = *quoteMessageId;
    QCoro::Task<bool> jumping = n->jumpToMessage(id);
    const bool found = co_await std::move(jumping);
    if (!self)
        co_return;
    // The jump may have replaced the messages in the list, so the row number is looked up when the
    // timer fires and not here.
    if (found)
        QTimer::singleShot(0, this, [this, id] { _scrollToMessage(id); });
    else
        showSnack(QStringLiteral("原消息已被删除"), 4000);
}

void ChatRoomScreen::endHighlight()
{
    // The highlight lives in the messages state, not in the row: clearing it there reaches the
    // rows through showState, and lets the list follow new messages again.
    if (MessagesNotifier *n = notifier())
        n->clearHighlight();
}

void ChatRoomScreen::_scrollToMessage(qint64 messageId)
{
    const int row = _rows.rowOfMessage(messageId);
    // A message no longer in the list has a negative row, and the list stays where it is.
    if (row >= 0)
        _ui.list->scrollToIndex(row, 0.5);
}

QCoro::Task<> ChatRoomScreen::_openUserProfile()
{
    const std::optional<User> user = otherUser();
    Navigator *navigator = Navigator::of(this);
    if (!user || !navigator)
        co_return;
    QPointer<ChatRoomScreen> self(this);
    QPointer<Navigator> nav(navigator);
    QCoro::Task<QVariant> pushing =
        navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/user")}, [user] {
            return static_cast<QWidget *>(new UserProfileScreen(*user));
        }));
    // The wait ends when the profile page is closed. If the user was blocked there, this room is
    // closed as well; any other result leaves it open. The navigator is watched as well as the
    // page, since both can go during the wait.
    const QVariant result = co_await std::move(pushing);
    if (!self || !nav)
        co_return;
    if (result.canConvert<UserProfileResult>() && result.value<UserProfileResult>() == UserProfileResult::blocked)
        nav->pop();
}

void ChatRoomScreen::showSnack(const QString &text, int ms)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, {}, std::chrono::milliseconds(ms)});
}

// ---- Composer ----

void ChatRoomScreen::updateSendButton()
{
    _ui.sendSlot->setCurrentIndex(_ui.input->holdsText() ? 1 : 0);
}

void ChatRoomScreen::_onTextChanged()
{
    // Typing notices are sent over a connected socket and otherwise skipped: there is no other way
    // for them here.
    if (_services.webSocket && _services.webSocket->isConnected())
        if (MessagesNotifier *n = notifier())
            n->sendTyping();
}

void ChatRoomScreen::_sendMessage()
{
    const QString text = _ui.input->toPlainText().trimmed();
    MessagesNotifier *n = notifier();
    // Text of nothing but spaces is not sent. Without a notifier the field keeps its text, because
    // it is cleared only after the message has been handed over.
    if (text.isEmpty() || !n)
        return;
    if (_quotedMessage) {
        MessagesNotifier::SendOptions options;
        options.quoteMessageId = _quotedMessage->id;
        options.quotePreview = _quotedMessage->content.value_or(QString());
        n->sendMessage(text, options);
    } else {
        n->sendMessage(text);
    }
    _ui.input->setTextQuietly(QString(), 0);
    // The quote is dropped after its id and text have been copied into the options. updateQuoteBar
    // then hides the bar and saves the empty state, so that a sent message does not return as a
    // draft.
    _quotedMessage.reset();
    updateQuoteBar();
    // What was sent shows, wherever the reader was.
    startDetached(_goToNewest(), QStringLiteral("newest messages"));
}

void ChatRoomScreen::updateQuoteBar()
{
    // Stands before the early return so that a dropped quote is also dropped from the draft. Any
    // change to _quotedMessage has to be followed by a call to this method.
    keepDraft();
    _ui.quoteBar->setVisible(_quotedMessage.has_value());
    if (!_quotedMessage)
        return;
    setShownText(_ui.quoteSender,
                 _quotedMessage->senderId == currentUserId() ? QStringLiteral("你") : nameOf(otherUser()));
    // The preview is a single line: line breaks become spaces, and the text is cut to the page's
    // width less 90 pixels but to no less than 80. A page 400 wide leaves 310; one 150 wide would
    // leave 60, so 80 is used.
    const QString content = _quotedMessage->content.value_or(QString());
    _ui.quoteText->setText(_ui.quoteText->fontMetrics().elidedText(QString(content).replace(QLatin1Char('\n'), ' '),
                                                                   Qt::ElideRight, std::max(80, width() - 90)));
}

void ChatRoomScreen::_toggleEmojiPicker()
{
    _showEmojiPicker = !_showEmojiPicker;
    _ui.emojiPanel->setVisible(_showEmojiPicker);
    // Changing the asset path does not redraw the button by itself; the tint below does.
    _ui.emojiToggle->setProperty("iconAsset", _showEmojiPicker ? QStringLiteral("assets/icons/keyboard.svg")
                                                               : QStringLiteral("assets/icons/emoji_outlined.svg"));
    _ui.emojiToggle->setToolTip(_showEmojiPicker ? QStringLiteral("键盘") : QStringLiteral("表情"));
    tint(_ui.emojiToggle, AppColors::textSecondary());
    // The panel and the field take turns: opening the panel takes the focus from the field,
    // closing it puts the cursor back.
    if (_showEmojiPicker)
        _ui.input->clearFocus();
    else
        _ui.input->setFocus();
}

void ChatRoomScreen::_insertEmoji(const QString &emoji)
{
    QString text = _ui.input->toPlainText();
    const int base = _ui.input->selectionBase();
    // A negative base means there is no position, so the emoji goes at the end; a position past
    // the end is pulled back to it. Sizes count UTF-16 units: an emoji of two units put into "ab"
    // at 1 leaves the cursor at 3, after the emoji and not inside it.
    const int at = base < 0 ? int(text.size()) : std::min(base, int(text.size()));
    text.insert(at, emoji);
    _ui.input->setTextQuietly(text, at + int(emoji.size()));
}

void ChatRoomScreen::_toggleReaction(qint64 messageId)
{
    // The hearts are kept in this page's own set and are not sent to the notifier. The rows redraw
    // because the set is part of the input that refreshRows compares.
    if (_reactedMessageIds.contains(messageId))
        _reactedMessageIds.remove(messageId);
    else
        _reactedMessageIds.insert(messageId);
    refreshRows();
}

QCoro::Task<> ChatRoomScreen::_showMessageMenu(Message message)
{
    // The message is taken by value: it lives in the coroutine's frame, so it stays valid while
    // the sheet is open even if the list changes underneath.
    QPointer<ChatRoomScreen> self(this);
    const bool own = message.senderId == currentUserId();
    // Recalling needs an id the server knows. A message of one's own that is still local, such as
    // id 1,000,000,000,005, can be deleted but not recalled.
    const bool canRecall = own && !message.isRecalled && message.id < firstLocalId;
    QList<PlindorSheetOption<QString>> options;
    if (!message.isRecalled) {
        options << PlindorSheetOption<QString>{QStringLiteral("assets/icons/content_copy.svg"),
                                               QStringLiteral("复制文字"), QStringLiteral("copy")};
        options << PlindorSheetOption<QString>{QStringLiteral("assets/icons/format_quote.svg"),
                                               QStringLiteral("引用回复"), QStringLiteral("quote")};
        options << PlindorSheetOption<QString>{QStringLiteral("assets/icons/arrow_forward.svg"), QStringLiteral("转发"),
                                               QStringLiteral("forward")};
    }
    if (canRecall)
        options << PlindorSheetOption<QString>{QStringLiteral("assets/icons/undo.svg"), QStringLiteral("撤回"),
                                               QStringLiteral("recall"), true};
    if (own && !message.isRecalled)
        options << PlindorSheetOption<QString>{QStringLiteral("assets/icons/delete_outline.svg"),
                                               QStringLiteral("删除消息"), QStringLiteral("delete"), true};
    // One reports what others wrote, never one's own message.
    if (!own && !message.isRecalled)
        options << PlindorSheetOption<QString>{QStringLiteral("assets/icons/flag_outlined.svg"), QStringLiteral("举报"),
                                               QStringLiteral("report")};
    // A recalled message gets no options at all, so no sheet opens for it.
    if (options.isEmpty())
        co_return;
    QCoro::Task<std::optional<QString>> choosing = PlindorBottomSheet::show<QString>(this, options);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    // Fetched after the wait, as the sheet may have been open for long.
    MessagesNotifier *n = notifier();
    if (*chosen == QLatin1String("copy")) {
        QGuiApplication::clipboard()->setText(message.content.value_or(QString()));
    } else if (*chosen == QLatin1String("quote")) {
        _quotedMessage = message;
        updateQuoteBar();
        _ui.input->setFocus();
    } else if (*chosen == QLatin1String("recall") && n) {
        n->recallMessage(message.id);
    } else if (*chosen == QLatin1String("delete") && n) {
        n->removeMessage(message.id);
    }
    // "forward" and "report" are offered but take no step here yet.
}

QCoro::Task<> ChatRoomScreen::_showAttachmentOptions()
{
    QPointer<ChatRoomScreen> self(this);
    QList<PlindorSheetOption<QString>> options{
        {QStringLiteral("assets/icons/photo_camera.svg"), QStringLiteral("拍照"), QStringLiteral("camera")},
        {QStringLiteral("assets/icons/add_photo_alternate.svg"), QStringLiteral("从相册选择"),
         QStringLiteral("gallery")}};
    QCoro::Task<std::optional<QString>> choosing = PlindorBottomSheet::show<QString>(this, options);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    // The gallery choice can bring several files, videos among them; the camera brings at most one
    // picture.
    QCoro::Task<> picking = _pickMedia(*chosen == QLatin1String("camera") ? MediaSource::camera : MediaSource::gallery);
    co_await std::move(picking);
}

bool ChatRoomScreen::_isVideoFileName(const QString &name)
{
    // Judged by the end of the name, whatever its case, and not by the content: "CLIP.MP4" is a
    // video, a name without one of these endings is treated as a picture.
    const QString lower = name.toLower();
    for (const char *suffix : {".mp4", ".mov", ".avi", ".mkv", ".webm"})
        if (lower.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

namespace {

// A picked file read and ready to go: a video as it is, a picture within the limits. Bytes that are
// no picture are refused, and the room, while it is open, says which file it was.
QCoro::Task<NamedPicture> readyToSend(PickedFile file, bool video, QPointer<QWidget> room)
{
    // The file and the pointer to the room are parameters held by value, so the reading goes on
    // after the page that started it is closed.
    QCoro::Task<QByteArray> reading = file.readAsBytes();
    QByteArray bytes = co_await std::move(reading);
    NamedPicture content{std::move(bytes), file.name()};
    if (video)
        co_return content;
    try {
        QCoro::Task<NamedPicture> fitting = fitPicture(std::move(content), chatPictureBound, chatPictureQuality);
        co_return co_await std::move(fitting);
    } catch (const UnreadablePictureError &error) {
        if (room)
            SnackBarHost::of(room).show(SnackBarRequest{error.userText()});
        // Thrown on so that the preparation fails and the message's bubble shows it; the snack bar
        // alone would leave the upload without a result.
        throw;
    }
}

} // namespace

// Every picked file gets its bubble at once, in the order picked, and is read, reduced and uploaded
// on its own: a large picture holds back no other, and a file that cannot be read fails on its own
// bubble. The uploads belong to the conversation, not to this page: leaving the room lets them
// finish and send, or fail with their retry.
void ChatRoomScreen::sendPicked(QPointer<ChatRoomScreen> self, QPointer<MessagesNotifier> n, QList<PickedFile> files,
                                bool videosAllowed, bool wasNear)
{
    // The work needs the notifier; the page may already be gone, in which case the uploads start
    // all the same and just the scrolling is left out.
    if (!n || files.isEmpty())
        return;
    for (const PickedFile &file : std::as_const(files)) {
        // The file's own name goes with it: where it lives on this machine is nobody else's business.
        const bool video = videosAllowed && _isVideoFileName(file.name());
        // Nothing is read until the notifier calls this. The lambda is no coroutine itself: it
        // passes copies to readyToSend, whose frame keeps them even if the lambda is destroyed
        // while the file is being read.
        MessagesNotifier::MediaPreparation prepare = [file, video, room = QPointer<QWidget>(self.data())] {
            return readyToSend(file, video, room);
        };
        if (video)
            startDetached(n->sendVideoMessage(std::move(prepare)), QStringLiteral("video upload"));
        else
            startDetached(n->sendImageMessage(std::move(prepare)), QStringLiteral("picture upload"));
    }
    if (self)
        self->_followLatestIfNeeded(wasNear);
}

QCoro::Task<> ChatRoomScreen::_pickMedia(MediaSource source)
{
    // The shared pointer keeps the picker alive through the waits, whatever happens to the page
    // and its services.
    std::shared_ptr<ImagePicker> picker = _services.imagePicker;
    if (!picker)
        co_return;
    QPointer<ChatRoomScreen> self(this);
    QPointer<MessagesNotifier> n(notifier());
    // Asked before the picker opens, so that the list follows according to where the reader was
    // when choosing to attach something.
    const bool wasNear = _isNearLatest();
    const bool gallery = source == MediaSource::gallery;
    std::exception_ptr failure;
    try {
        QList<PickedFile> files;
        if (gallery) {
            QCoro::Task<QList<PickedFile>> picking = picker->pickMultiMedia(this, chatPictureQuality);
            files = co_await std::move(picking);
        } else {
            QCoro::Task<std::optional<PickedFile>> picking = picker->pickImage(this, chatPictureQuality);
            std::optional<PickedFile> file = co_await std::move(picking);
            if (file)
                files << *file;
        }
        // When the user cancels, the list is empty and sendPicked returns without doing anything.
        sendPicked(self, n, std::move(files), gallery, wasNear);
        co_return;
    } catch (...) {
        // A coroutine cannot wait inside a catch block, so the exception is stored and the second
        // try is made after it.
        failure = std::current_exception();
    }
    // The second chance opens a picker over this page: none once the page is gone.
    if (self) {
        try {
            QCoro::Task<std::optional<PickedFile>> picking = picker->pickImage(self, chatPictureQuality);
            std::optional<PickedFile> file = co_await std::move(picking);
            QList<PickedFile> files;
            if (file)
                files << *file;
            // The second try picks a single picture, so videos are not allowed, whichever source
            // was asked for first.
            sendPicked(self, n, std::move(files), false, wasNear);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    try {
        // Rethrown to get at its text for the log. This is the failure of the last try, and the
        // same one is shown to the user if the page is still open.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Chat"), QStringLiteral("Pick media error: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(QStringLiteral("Chat"), QStringLiteral("Pick media error: unknown"));
    }
    if (self)
        showPickerErrorSnackBar(self, failure, QStringLiteral("相册"));
}

// Asks whether a pasted or dropped picture goes, and ends the question; false when the user
// cancels or the room is gone meanwhile. While a question is open (from the paste or the drop on,
// _pastePreviewOpen), more pastes (a held Ctrl+V) and drops are not asked again.
QCoro::Task<bool> ChatRoomScreen::_askToSend(QImage picture)
{
    QPointer<ChatRoomScreen> self(this);
    QCoro::Task<bool> asking = PictureSendPreview::ask(this, std::move(picture));
    const bool send = co_await std::move(asking);
    if (!self)
        co_return false;
    // Cleared whichever way the question was answered. The caller has set it before the call; if
    // the room is gone there is no flag left to clear.
    _pastePreviewOpen = false;
    co_return send;
}

// A pasted picture asks first, then goes out as a picked one would: the desktop's way to send a
// screenshot.
QCoro::Task<> ChatRoomScreen::_sendPastedPicture(QImage picture)
{
    if (_pastePreviewOpen)
        co_return;
    QPointer<ChatRoomScreen> self(this);
    _pastePreviewOpen = true;
    // The picture is passed as a copy because it is still needed for the encoding below; a QImage
    // shares its pixels, so the copy costs little.
    QCoro::Task<bool> asking = _askToSend(picture);
    const bool send = co_await std::move(asking);
    if (!send)
        co_return;
    // Held by a QPointer across the encoding: if the room closes in that time, the confirmed
    // picture is still sent as long as the notifier exists.
    QPointer<MessagesNotifier> n(notifier());
    const bool wasNear = _isNearLatest();
    QCoro::Task<QByteArray> encoding = pngFileOf(std::move(picture));
    QByteArray png = co_await std::move(encoding);
    if (png.isEmpty()) {
        logLine(QStringLiteral("Chat"), QStringLiteral("Pasted picture could not be encoded"));
        co_return;
    }
    sendPicked(self, n, {PickedFile::fromBytes(std::move(png), QStringLiteral("image/png"), pastedPictureName())},
               false, wasNear);
}

// Files dropped from a file manager are read and reduced before anything is asked: those that are
// no picture are refused by name at once, and the rest ask as a pasted picture does (the first one
// shown) and go out together.
QCoro::Task<> ChatRoomScreen::_sendDroppedFiles(QStringList paths)
{
    if (_pastePreviewOpen)
        co_return;
    QPointer<ChatRoomScreen> self(this);
    // Set before the files are read, so that a second drop or a paste during the reading is turned
    // away too.
    _pastePreviewOpen = true;
    QCoro::Task<ReadyPictures> readying = readyDroppedPictures(std::move(paths), chatPictureBound, chatPictureQuality);
    const ReadyPictures ready = co_await std::move(readying);
    if (!self)
        co_return;
    if (!ready.unreadable.isEmpty())
        showSnack(ready.unreadableText(), 4000);
    QImage first;
    if (!ready.files.isEmpty()) {
        // Just the first picture is decoded for the question, as a small copy. The files
        // themselves are sent as they were prepared above.
        QCoro::Task<QImage> copying = smallCopyOf(ready.bytes.constFirst(), PictureSendPreview::previewBound * 2);
        first = co_await std::move(copying);
        if (!self)
            co_return;
    }
    // Nothing to ask about: no file was readable or no preview could be made. The flag is cleared
    // here because _askToSend, which otherwise does it, is not reached.
    if (first.isNull()) {
        _pastePreviewOpen = false;
        co_return;
    }
    QCoro::Task<bool> asking = _askToSend(std::move(first));
    const bool send = co_await std::move(asking);
    // A yes also means the room still exists, since _askToSend answers false once it is gone; that
    // is why self can be used below without another check.
    if (!send)
        co_return;
    sendPicked(self, notifier(), ready.files, false, self->_isNearLatest());
}

void ChatRoomScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The window's width is part of what refreshRows compares, so a change of height alone does
    // not rebuild the rows.
    if (_container && _ui.body->currentWidget() == _ui.list)
        refreshRows();
}

void ChatRoomScreen::applyColours()
{
    paintPageBackground(this, _ui.list);
    // Style sheets hold the colours as text and do not follow the palette by themselves, so they
    // are written again at each change of theme.
    _ui.appBar->setStyleSheet(
        QStringLiteral("#chatAppBar { border-bottom: 1px solid %1; }").arg(AppColors::borderLight().name()));
    setTextColor(_ui.name, &AppColors::textPrimary);
    setTextColor(_ui.quoteText, &AppColors::textSecondary);
    // The iconAsset property singles out the buttons made by iconButton, so tool buttons from
    // other widgets keep their look. The send button is left out because it gets the accent colour
    // below.
    for (QToolButton *button : findChildren<QToolButton *>())
        if (button->property("iconAsset").isValid() && button->objectName() != QLatin1String("chat-send-button"))
            tint(button, AppColors::textSecondary());
    tint(static_cast<QToolButton *>(_ui.sendButton), AppColors::accent());
    _ui.refreshNotice->setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: 13px;")
                                         .arg(AppColors::textSecondary().name(), AppColors::background().name()));
    // The rows bake the palette in: draw them all again.
    _ui.list->reset();
}
