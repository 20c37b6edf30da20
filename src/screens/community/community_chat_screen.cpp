/*
 * Runs the chat page of one community: it lays out the header, message area, reply bar, composer
 * and emoji panel, feeds them from a notifier and turns their signals into calls on that notifier.
 * The widgets exist from the constructor on, but the notifier is made later, when a provider
 * container is reached, so code that a click can start tests it first. State flows one way, from
 * the notifier through showState into the widgets. The reply target and the mentioned ids live
 * here beside the composer's text, and the three are kept together as a draft. Slow work runs in
 * detached coroutines, which hold a QPointer to the screen and test it after waiting, because the
 * page may be closed meanwhile.
 */
#include "screens/community/community_chat_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/container_attachment.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/growing_text_field.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/page_file_dialog.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/input/back_navigation.h"
#include "platform/ui/input/scroll_keys.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/navigation/top_page_watch.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/community_chat/community_chat_notifier.h"
#include "providers/community_chat/community_chat_rows.h"
#include "providers/composer/typed_drafts.h"
#include "screens/community/community_chat_bubble.h"
#include "screens/community/community_chat_composer.h"
#include "screens/community/community_chat_member_sheets.h"
#include "screens/community/community_chat_message_list.h"
#include "screens/community/community_detail_screen.h"
#include "services/api/upload_service.h"
#include "utils/image_utils.h"
#include "utils/picked_pictures.h"
#include "utils/picker_error_utils.h"
#include "widgets/chat/emoji_picker.h"
#include "widgets/chat/reconnect_banner.h"
#include "widgets/sheets/karvo_bottom_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int emojiPanelHeight = 292;

// Has the shape of a coroutine so that it fits the video slot of _media, though it awaits nothing:
// the dialog hands back its paths directly.
QCoro::Task<std::optional<PickedFile>> pickVideoFile(QWidget *parent)
{
    const QStringList paths =
        PageFileDialog{QStringLiteral("选择视频"), QStandardPaths::writableLocation(QStandardPaths::MoviesLocation),
                       QStringLiteral("视频 (*.mp4 *.mov *.m4v *.webm *.mkv *.avi)")}
            .chooseOne(parent);
    // No path means nothing was chosen. The empty result makes _pickAndSend end without a notice.
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return PickedFile::fromPath(paths.first());
}

// Takes the first name that is not blank after trimming, display_name before username, and
// otherwise builds one from the id. A blank display_name with username "lin" gives "lin"; with
// neither, sender 42 becomes "用户42".
QString senderNameOfRow(const QJsonObject &row, qint64 senderId)
{
    const QJsonObject sender = row.value(QLatin1String("sender")).toObject();
    for (const char *key : {"display_name", "username"}) {
        const QString name = CommunityChatRows::text(sender.value(QLatin1String(key))).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("用户") + QString::number(senderId);
}

} // namespace

// Only the widgets are built at once. Attaching waits for the container, so until attachTo has run
// _notifier is null and myId() gives no id.
CommunityChatScreen::CommunityChatScreen(qint64 communityId, std::optional<QString> communityName,
                                         std::optional<QString> communityAvatarUrl, QWidget *parent)
    : QWidget(parent), _communityId(communityId), _communityName(std::move(communityName)),
      _communityAvatarUrl(std::move(communityAvatarUrl)), _media{ImagePicker::fileDialog(),
                                                                 [](QWidget *parent) { return pickVideoFile(parent); }}
{
    buildUi();
    attachWhenContainerReached(this, [this](ProviderContainer &container) { attachTo(container); });
}

CommunityChatScreen::~CommunityChatScreen()
{
    // The notifier is disposed first, then taken out of the unique_ptr, so that destroying the
    // members does not delete it here; from then on releaseWhenIdle is in charge of its end.
    if (_notifier) {
        _notifier->dispose();
        _notifier.release()->releaseWhenIdle();
    }
}

// A missing name and one of blanks alone are treated alike: both fall back to the general title,
// so neither the title nor the avatar's name is ever empty.
QString CommunityChatScreen::displayCommunityName() const
{
    const QString name = _communityName.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("社群交流") : name;
}

// ---- Layout ----

void CommunityChatScreen::buildUi()
{
    setObjectName(QStringLiteral("communityChatScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    _ui.banner = new ReconnectBanner;
    _ui.banner->hide();
    column->addWidget(_ui.banner);
    _ui.messages = new CommunityChatMessageList;
    column->addWidget(_ui.messages, 1);
    column->addWidget(buildReplyBar());
    _ui.composer = new CommunityChatComposer;
    Navigator::setInitialFocus(_ui.composer->field());
    column->addWidget(_ui.composer);
    ScrollKeys::pageFrom(_ui.composer->field(), _ui.messages->list());
    _ui.emojiPanel = new EmojiPicker;
    _ui.emojiPanel->setFixedHeight(emojiPanelHeight);
    _ui.emojiPanel->hide();
    // Closing goes through the toggle rather than a plain hide, so that _showEmojiPicker stays in
    // step with what is visible. With the flag left true, the next click on the emoji button would
    // only hide a panel that is already hidden.
    BackNavigation::setClosablePanel(_ui.emojiPanel, [this] { _toggleEmojiPicker(); });
    column->addWidget(_ui.emojiPanel);

    // The composer and the list know nothing of the notifier. They report what the user did, and
    // the handlers here decide what it means for the chat.
    connect(_ui.composer, &CommunityChatComposer::sendRequested, this, &CommunityChatScreen::_sendMessage);
    connect(_ui.composer, &CommunityChatComposer::textEdited, this, &CommunityChatScreen::_onTextChanged);
    connect(_ui.composer, &CommunityChatComposer::emojiClicked, this, &CommunityChatScreen::_toggleEmojiPicker);
    connect(_ui.composer, &CommunityChatComposer::mediaClicked, this, &CommunityChatScreen::_showMediaPicker);
    connect(_ui.emojiPanel, &EmojiPicker::emojiChosen, _ui.composer, &CommunityChatComposer::insertTextAtCursor);

    connect(_ui.messages, &CommunityChatMessageList::loadMoreClicked, this,
            [this] { startDetached(_loadMoreHistory(), QStringLiteral("[CommunityChat] history")); });
    connect(_ui.messages, &CommunityChatMessageList::loadNewerRequested, this,
            [this] { startDetached(_loadNewer(), QStringLiteral("[CommunityChat] newer")); });
    connect(_ui.messages, &CommunityChatMessageList::backToLatestClicked, this,
            [this] { startDetached(_goToNewest(), QStringLiteral("[CommunityChat] newest")); });
    connect(_ui.messages, &CommunityChatMessageList::avatarLongPressed, this, [this](const QJsonObject &row) {
        startDetached(_insertMentionFromMessage(row), QStringLiteral("[CommunityChat] mention"));
    });
    connect(_ui.messages, &CommunityChatMessageList::messageLongPressed, this,
            [this](const QJsonObject &row, bool isMine) {
        startDetached(_showMessageMenu(row, isMine), QStringLiteral("[CommunityChat] menu"));
    });
    // The list can be clicked before a container has been reached, hence the test for a notifier.
    connect(_ui.messages, &CommunityChatMessageList::retryClicked, this, [this](const QJsonObject &row) {
        if (_notifier)
            _notifier->retryMessage(row);
    });
    connect(_ui.messages, &CommunityChatMessageList::quoteTapped, this, [this](std::optional<qint64> id) {
        startDetached(_onQuoteTap(id), QStringLiteral("[CommunityChat] quote"));
    });
    // The highlight is part of the notifier's state, so the list only reports that a flash is over
    // and the notifier drops it.
    connect(_ui.messages, &CommunityChatMessageList::highlightEnded, this, [this] {
        if (_notifier)
            _notifier->clearHighlight();
    });
    // Comes after the whole layout, since applyColours uses the header, back, info and reply
    // widgets without testing them for null.
    followTheme(this, [this] { applyColours(); });
}

QWidget *CommunityChatScreen::buildHeader()
{
    _ui.header = new QWidget;
    _ui.header->setObjectName(QStringLiteral("communityChatHeader"));
    _ui.header->setFixedHeight(56);
    auto *row = new QHBoxLayout(_ui.header);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(0);

    _ui.back = new QToolButton;
    _ui.back->setAutoRaise(true);
    _ui.back->setToolTip(QStringLiteral("返回"));
    _ui.back->setFixedSize(40, 40);
    BackNavigation::setBackControl(_ui.back);
    connect(_ui.back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    row->addWidget(_ui.back);

    auto *avatar = new AvatarView(18);
    avatar->setName(displayCommunityName());
    // The picture is set only for a resolved address with an http or https scheme. With any other
    // value the avatar keeps just the name it was given above.
    const QUrl avatarUrl(ImageUtils::resolveUrl(_communityAvatarUrl));
    if (_communityAvatarUrl && !_communityAvatarUrl->isEmpty()
        && (avatarUrl.scheme() == QLatin1String("http") || avatarUrl.scheme() == QLatin1String("https")))
        avatar->setUrl(avatarUrl);
    _ui.avatar = avatar;
    row->addWidget(avatar);
    row->addSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    _ui.title = new QLabel;
    // The name is text typed by people. A QLabel guesses the format by default, so a name such as
    // "<b>x</b>" would be drawn as markup without this.
    _ui.title->setTextFormat(Qt::PlainText);
    QFont titleFont = _ui.title->font();
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    _ui.title->setFont(titleFont);
    _ui.title->setText(displayCommunityName());
    // An explicit minimum replaces the label's own, which is the full width of its text. A long
    // name can then be squeezed by the layout instead of widening the whole page.
    _ui.title->setMinimumWidth(40);
    // The zero stands until the first showState writes the real number.
    _ui.online = new QPushButton(QStringLiteral("在线 0 人"));
    _ui.online->setObjectName(QStringLiteral("onlineCount"));
    _ui.online->setFlat(true);
    _ui.online->setCursor(Qt::PointingHandCursor);
    connect(_ui.online, &QPushButton::clicked, this,
            [this] { startDetached(_showOnlineMembers(), QStringLiteral("[CommunityChat] online")); });
    texts->addWidget(_ui.title);
    texts->addWidget(_ui.online, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);

    _ui.info = new QToolButton;
    _ui.info->setAutoRaise(true);
    _ui.info->setToolTip(QStringLiteral("群详情"));
    _ui.info->setFixedSize(40, 40);
    connect(_ui.info, &QToolButton::clicked, this, &CommunityChatScreen::_openCommunityDetail);
    row->addWidget(_ui.info);
    return _ui.header;
}

// Builds the bar hidden and without texts; _setReplyTarget fills and shows it. The close button
// and back navigation both end in _setReplyTarget with no target, so the draft is updated along
// with the bar.
QWidget *CommunityChatScreen::buildReplyBar()
{
    _ui.replyBar = new QWidget;
    _ui.replyBar->setObjectName(QStringLiteral("replyBar"));
    auto *row = new QHBoxLayout(_ui.replyBar);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto *bar = new QWidget;
    bar->setFixedSize(3, 30);
    bar->setStyleSheet(QStringLiteral("background: #1D9BF0; border-radius: 1px;"));
    row->addWidget(bar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _ui.replyLabel = new QLabel;
    _ui.replyLabel->setTextFormat(Qt::PlainText);
    QFont labelFont = _ui.replyLabel->font();
    labelFont.setPixelSize(12);
    labelFont.setWeight(QFont::DemiBold);
    _ui.replyLabel->setFont(labelFont);
    _ui.replyPreview = new QLabel;
    // The preview holds message content, which must appear as typed and not be read as rich text.
    _ui.replyPreview->setTextFormat(Qt::PlainText);
    QFont previewFont = _ui.replyPreview->font();
    previewFont.setPixelSize(13);
    _ui.replyPreview->setFont(previewFont);
    texts->addWidget(_ui.replyLabel);
    texts->addWidget(_ui.replyPreview);
    row->addLayout(texts, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("replyClose"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("取消回复"));
    close->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), QSize(16, 16),
                                         AppColors::textTertiary(), devicePixelRatioF())));
    connect(close, &QToolButton::clicked, this, [this] { _setReplyTarget(std::nullopt); });
    row->addWidget(close);
    _ui.replyBar->hide();
    BackNavigation::setClosablePanel(_ui.replyBar, [this] { _setReplyTarget(std::nullopt); });
    return _ui.replyBar;
}

void CommunityChatScreen::applyColours()
{
    // A child widget does not paint its palette's window colour by itself; without this the
    // background set below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    setPalette(palette);
    const QColor iconTint = AppColors::textPrimary();
    // The tint is baked into the pixmap, so a new theme needs new pixmaps and not just another
    // palette.
    _ui.back->setIcon(QIcon(
        SvgIcon::pixmap(QStringLiteral("assets/icons/arrow_back.svg"), QSize(22, 22), iconTint, devicePixelRatioF())));
    _ui.info->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/info_outline.svg"), QSize(22, 22), iconTint,
                                            devicePixelRatioF())));
    _ui.title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textPrimary().name()));
    _ui.online->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 12px; border: none; padding: 0; "
                                             "text-align: left; }")
                                  .arg(AppColors::textTertiary().name()));
    // The id selector keeps the line on the header itself. A bare border rule would also be
    // inherited by the widgets inside it.
    _ui.header->setStyleSheet(
        QStringLiteral("#communityChatHeader { border-bottom: 1px solid %1; }").arg(AppColors::borderDivider().name()));
    _ui.replyLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::accent().name()));
    _ui.replyPreview->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textTertiary().name()));
    _ui.replyBar->setStyleSheet(
        QStringLiteral("#replyBar { border-top: 1px solid %1; }").arg(AppColors::borderDivider().name()));
}

// ---- State ----

void CommunityChatScreen::attachTo(ProviderContainer &container)
{
    _container = &container;
    _notifier = std::make_unique<CommunityChatNotifier>(_communityId, container.read(communityChatServicesProvider));
    _notifier->endWithAccountOf(container);
    // Connected before open(), so that no state change or notice raised while opening is missed.
    connect(_notifier.get(), &StateNotifierBase::stateChanged, this, &CommunityChatScreen::showState);
    connect(_notifier.get(), &CommunityChatNotifier::notice, this, &CommunityChatScreen::showNotice);
    _notifier->open();
    // Needs the notifier to exist: a restored reply target is labelled through myId(), which has
    // no id to compare with before that.
    restoreDraft(container);
    new TopPageWatch(this, [this](bool onTop) {
        if (_notifier)
            _notifier->setOnScreen(onTop);
    });
    // Draws the state as it stands now instead of waiting for the first change signal.
    showState();
}

// The text, reply target and mentions left here the last time this chat was open come back, and are
// kept again at every change.
void CommunityChatScreen::restoreDraft(ProviderContainer &container)
{
    _drafts = container.read(typedDraftsProvider);
    if (const std::optional<TypedDrafts::Draft> draft = _drafts->find(draftKey())) {
        // The pointer form of any_cast gives null rather than throwing when extra is empty or
        // holds another type, so a draft of text alone brings back just its text.
        if (const auto *kept = std::any_cast<DraftExtra>(&draft->extra)) {
            _mentionUserIds = kept->mentionUserIds;
            _setReplyTarget(kept->replyTarget);
        }
        _ui.composer->setTextAndCursor(draft->text, int(draft->text.size()));
    }
    connect(_ui.composer->field(), &QPlainTextEdit::textChanged, this, &CommunityChatScreen::keepDraft);
}

// Runs at each text change and from _setReplyTarget, and writes the whole draft anew each time.
// Changes to the mention list alone do not call it; they are picked up at the next of these calls.
void CommunityChatScreen::keepDraft()
{
    // _drafts is set only in restoreDraft; before that there is nowhere to keep anything.
    if (!_drafts)
        return;
    TypedDrafts::Draft draft{_ui.composer->text()};
    // Mentions belong to the text, so they are kept only while there is some. With an empty text
    // and two mentioned ids, extra stays unset unless a reply target is present, and then it
    // carries both.
    if (_replyTarget || (!draft.text.isEmpty() && !_mentionUserIds.isEmpty()))
        draft.extra = DraftExtra{_replyTarget, _mentionUserIds};
    _drafts->keep(draftKey(), std::move(draft));
}

// The key is per community, so each chat finds its own draft: community 12 uses "community:12".
QString CommunityChatScreen::draftKey() const
{
    return QStringLiteral("community:%1").arg(_communityId);
}

void CommunityChatScreen::showState()
{
    // The notifier is used without a test because this runs only from its own signal and from
    // attachTo, after it has been made.
    const CommunityChatState &state = _notifier->state();
    _ui.online->setText(QStringLiteral("在线 %1 人").arg(state.onlineMembers().size()));
    // Only the media button waits for a send to finish; text can still be sent. _showMediaPicker
    // tests the same flag again.
    _ui.composer->setMediaEnabled(!state.isSending);
    _ui.banner->setVisible(!state.connected);
    _ui.messages->setState(state, myId());
}

std::optional<qint64> CommunityChatScreen::myId() const
{
    return _notifier ? _notifier->currentUserId() : std::nullopt;
}

void CommunityChatScreen::showNotice(const QString &text)
{
    SnackBarHost::of(this).show(SnackBarRequest{text});
}

// ---- Composing ----

void CommunityChatScreen::_sendMessage()
{
    if (!_notifier)
        return;
    const QString text = _ui.composer->text();
    // Trimming serves this test only: "  hi " goes out with its blanks, while a text of blanks
    // alone is ignored and stays in the field.
    if (text.trimmed().isEmpty())
        return;
    // Text, mentions and target are copied before anything is reset, because clearing the field
    // and the reply target changes the members they come from.
    const QList<qint64> mentions = _mentionUserIds;
    const std::optional<QJsonObject> target = _replyTarget;
    _ui.composer->clear();
    // The reply target and mentions are dropped only when sendText accepts the message. Clearing
    // the target here also rewrites the draft; the field is already empty, so the old mention ids
    // do not get into it although they are cleared one line later.
    if (_notifier->sendText(text, mentions, target)) {
        _setReplyTarget(std::nullopt);
        _mentionUserIds.clear();
    }
    startDetached(_goToNewest(), QStringLiteral("[CommunityChat] newest"));
}

QCoro::Task<> CommunityChatScreen::_goToNewest()
{
    QPointer<CommunityChatScreen> self(this);
    if (!_notifier)
        co_return;
    // The rows shown may be a window around an older message, so the newest page has to be back
    // before there is a newest row to scroll to.
    auto returning = _notifier->returnToNewest();
    co_await std::move(returning);
    // Put off to the next turn of the event loop, after the work now under way has finished. With
    // this screen as its context, the timer does not fire once the screen is gone.
    if (self)
        QTimer::singleShot(0, this, [this] { _ui.messages->scrollToNewest(); });
}

// Looks at the end of the whole text, not at the cursor: "hi @" opens the picker, "@ hi" does not.
void CommunityChatScreen::_onTextChanged(const QString &text)
{
    if (text.endsWith(QLatin1Char('@')))
        startDetached(_showMentionMemberPicker(), QStringLiteral("[CommunityChat] mention picker"));
}

// Shared by the mention picker and the online list: it turns a failed load into a notice and
// false. The notice is taken by value because the coroutine may still need it after the caller's
// temporary is gone.
QCoro::Task<bool> CommunityChatScreen::loadMembers(QString failureNotice)
{
    QPointer<CommunityChatScreen> self(this);
    if (!_notifier)
        co_return false;
    bool failed = false;
    try {
        auto loading = _notifier->ensureMembersLoaded();
        co_await std::move(loading);
    } catch (...) {
        // The failure is only noted here, so that one test of self covers both outcomes before the
        // screen is used again.
        failed = true;
    }
    if (!self)
        co_return false;
    if (failed)
        showNotice(failureNotice);
    co_return !failed;
}

QCoro::Task<> CommunityChatScreen::_showMentionMemberPicker()
{
    QPointer<CommunityChatScreen> self(this);
    auto loading = loadMembers(QStringLiteral("成员加载失败，请重试"));
    const bool loaded = co_await std::move(loading);
    if (!loaded || !self)
        co_return;
    // A copy, so the row picked in the sheet is looked up in the same list that was shown, even if
    // the state changes while the sheet is open.
    const QList<CommunityMember> members = _notifier->state().members;
    auto *sheet = new MentionPickerSheet(members);
    auto opening = BottomSheet::open(this, sheet);
    const QVariant chosen = co_await std::move(opening);
    // An invalid value means that the sheet closed without a choice; the typed "@" then stays as
    // plain text. A valid one carries the member's user id.
    if (!self || !chosen.isValid())
        co_return;
    for (const CommunityMember &member : members)
        if (member.userId == chosen.toLongLong()) {
            _insertMention(member);
            break;
        }
}

void CommunityChatScreen::_insertMention(const CommunityMember &member)
{
    const QString name = CommunityChatMembers::memberName(member);
    const QString text = _ui.composer->text();
    const int cursor = _ui.composer->cursorBase();
    // When an "@" stands just before the cursor it becomes part of the mention instead of being
    // doubled. For "hi @" with the cursor at 4 and the name "Lin", the text becomes "hi @Lin " and
    // the cursor moves to 4 + 3 + 1 = 8, behind the blank. The range test comes first because at()
    // needs a valid index.
    if (cursor >= 1 && cursor <= text.size() && text.at(cursor - 1) == QLatin1Char('@')) {
        const QString next = text.left(cursor - 1) + QLatin1Char('@') + name + QLatin1Char(' ') + text.mid(cursor);
        _ui.composer->setTextAndCursor(next, cursor + int(name.size()) + 1);
    } else {
        _ui.composer->insertTextAtCursor(QLatin1Char('@') + name + QLatin1Char(' '));
    }
    // An id is listed once however often the name is inserted.
    if (!_mentionUserIds.contains(member.userId))
        _mentionUserIds.append(member.userId);
    _ui.composer->field()->setFocus();
}

QCoro::Task<> CommunityChatScreen::_insertMentionFromMessage(QJsonObject row)
{
    // The row is a copy held by the coroutine, since the signal's reference need not outlive the
    // first wait.
    QPointer<CommunityChatScreen> self(this);
    if (!_notifier)
        co_return;
    try {
        auto loading = _notifier->ensureMembersLoaded();
        co_await std::move(loading);
    } catch (...) {
        // A failed load ends quietly here, unlike in loadMembers: no notice is shown and the text
        // stays as it was.
        co_return;
    }
    if (!self)
        co_return;
    const std::optional<qint64> senderId = CommunityChatRows::parseInt(row.value(QLatin1String("sender_id")));
    if (!senderId)
        co_return;
    for (const CommunityMember &member : _notifier->state().members) {
        if (member.userId == *senderId) {
            _insertMention(member);
            co_return;
        }
    }
    // Reached when the sender is not in the member list. The name then comes from the message
    // itself, so a nameless sender 42 is inserted as "@用户42 ", and the id is still recorded as a
    // mention.
    _ui.composer->insertTextAtCursor(QLatin1Char('@') + senderNameOfRow(row, *senderId) + QLatin1Char(' '));
    if (!_mentionUserIds.contains(*senderId))
        _mentionUserIds.append(*senderId);
    _ui.composer->field()->setFocus();
}

// Keeps panel and text field opposite: opening the panel takes the focus from the field, closing
// it gives the focus back.
void CommunityChatScreen::_toggleEmojiPicker()
{
    _showEmojiPicker = !_showEmojiPicker;
    _ui.emojiPanel->setVisible(_showEmojiPicker);
    if (_showEmojiPicker)
        _ui.composer->field()->clearFocus();
    else
        _ui.composer->field()->setFocus();
}

// The one place where the reply target changes, so that bar, label and draft follow it together.
// Passing no target ends the reply.
void CommunityChatScreen::_setReplyTarget(std::optional<QJsonObject> target)
{
    _replyTarget = std::move(target);
    // Stands before the early return, so that cancelling a reply is written to the draft as well.
    keepDraft();
    _ui.replyBar->setVisible(_replyTarget.has_value());
    if (!_replyTarget)
        return;
    const QJsonObject sender = _replyTarget->value(QLatin1String("sender")).toObject();
    QString name;
    // Blank names are skipped, so a row whose sender object is missing or empty can still be named
    // by its own sender_name.
    for (const QJsonValue &candidate :
         {sender.value(QLatin1String("display_name")), sender.value(QLatin1String("username")),
          _replyTarget->value(QLatin1String("sender_name"))}) {
        name = CommunityChatRows::text(candidate).trimmed();
        if (!name.isEmpty())
            break;
    }
    if (name.isEmpty())
        name = QStringLiteral("用户");
    const QJsonValue senderId = _replyTarget->value(QLatin1String("sender_id"));
    // myId() is tested first because two empty optionals compare equal: without it, a row with an
    // unreadable sender would count as one's own while no user is known. Only an id stored as a
    // JSON number can match.
    const bool mine = myId() && senderId.isDouble() && CommunityChatRows::parseInt(senderId) == myId();
    _ui.replyLabel->setText(mine ? QStringLiteral("回复 你") : QStringLiteral("回复 ") + name);
    const QString preview = CommunityChatRows::quotePreviewOf(*_replyTarget);
    // simplified() folds line breaks into blanks so that the preview stays on one line. The width
    // leaves 80 pixels for the rest of the bar but never falls below 120: a 400 pixel screen gives
    // 320, one of 150 gives 120.
    _ui.replyPreview->setText(
        _ui.replyPreview->fontMetrics().elidedText(preview.simplified(), Qt::ElideRight, std::max(120, width() - 80)));
}

// ---- Media ----

void CommunityChatScreen::_showMediaPicker()
{
    if (_notifier && _notifier->state().isSending)
        return;
    _ui.composer->field()->clearFocus();
    // Flag and panel are set directly, not by the toggle, which would open a closed panel and
    // return the focus to the field.
    _showEmojiPicker = false;
    _ui.emojiPanel->hide();
    QList<KarvoSheetOption<QString>> options{
        {QStringLiteral("assets/icons/add_photo_alternate.svg"), QStringLiteral("发送图片"), QStringLiteral("image")},
        {QStringLiteral("assets/icons/photo_camera.svg"), QStringLiteral("发送视频"), QStringLiteral("video")},
    };
    QPointer<CommunityChatScreen> self(this);
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement, long before the sheet answers.
    startDetached(
        [](QPointer<CommunityChatScreen> self, QList<KarvoSheetOption<QString>> options) -> QCoro::Task<> {
            auto choosing = KarvoBottomSheet::show<QString>(self, std::move(options));
            const std::optional<QString> choice = co_await std::move(choosing);
            if (!self || !choice)
                co_return;
            auto sending = self->_pickAndSend(*choice);
            co_await std::move(sending);
        }(self, std::move(options)),
        QStringLiteral("[CommunityChat] media"));
}

QCoro::Task<> CommunityChatScreen::_pickAndSend(QString messageType)
{
    QPointer<CommunityChatScreen> self(this);
    const bool video = messageType == QLatin1String("video");
    const QString source = video ? QStringLiteral("视频") : QStringLiteral("相册");
    // Errors from picking, reading and sending all end up here and are shown after the try block,
    // once the screen is known to be still there.
    std::exception_ptr pickError;
    try {
        std::optional<PickedFile> file;
        if (video) {
            auto picking = _media.pickVideo(this);
            file = co_await std::move(picking);
        } else {
            auto picking = _media.picker->pickImage(this, std::nullopt);
            file = co_await std::move(picking);
        }
        // A cancelled dialog has no file and ends here without a notice.
        if (!self || !file || !_notifier)
            co_return;
        PickedFile picked = *file;
        if (!video) {
            // Read and reduced before anything goes up: bytes that are no picture are refused by name.
            auto readying = readyPictures({picked}, chatPictureBound, chatPictureQuality);
            const ReadyPictures ready = co_await std::move(readying);
            if (!self || !_notifier)
                co_return;
            // One picture went in, so an empty result means that this one could not be read;
            // constFirst() below relies on the list having an entry.
            if (ready.files.isEmpty()) {
                showNotice(ready.unreadableText());
                co_return;
            }
            picked = ready.files.constFirst();
        }
        // Nothing is uploaded at this line; the callable is handed to sendMedia. It owns copies of
        // the file and the flag, so it does not depend on this coroutine's frame.
        CommunityChatNotifier::Upload upload = [picked, video]() {
            return video ? UploadService::instance().uploadVideo(picked)
                         : UploadService::instance().uploadFittedImage(picked);
        };
        auto sending = _notifier->sendMedia(messageType, std::move(upload));
        co_await std::move(sending);
    } catch (...) {
        pickError = std::current_exception();
    }
    if (self && pickError)
        showPickerErrorSnackBar(this, pickError, source);
}

// ---- Message menu, quotes, history ----

QList<QPair<QString, QString>> CommunityChatScreen::messageMenuOptions(const QJsonObject &row, bool isMine)
{
    // Recalled, failed and system rows get no menu at all. One's own text offers reply, copy and
    // recall; a picture from someone else offers reply alone. A row without is_recalled compares
    // unequal to true and counts as not recalled.
    const QString type = CommunityChatRows::messageType(row);
    if (row.value(QLatin1String("is_recalled")) == QJsonValue(true)
        || row.value(QLatin1String("status")) == QJsonValue(QStringLiteral("failed"))
        || type == QLatin1String("system"))
        return {};
    QList<QPair<QString, QString>> options{{QStringLiteral("reply"), QStringLiteral("回复")}};
    if (type == QLatin1String("text"))
        options.append({QStringLiteral("copy"), QStringLiteral("复制文字")});
    if (isMine)
        options.append({QStringLiteral("recall"), QStringLiteral("撤回")});
    return options;
}

QCoro::Task<> CommunityChatScreen::_showMessageMenu(QJsonObject row, bool isMine)
{
    QPointer<CommunityChatScreen> self(this);
    QList<KarvoSheetOption<QString>> options;
    for (const auto &[value, label] : messageMenuOptions(row, isMine)) {
        const QString icon = value == QLatin1String("reply")  ? QStringLiteral("assets/icons/reply.svg")
                             : value == QLatin1String("copy") ? QStringLiteral("assets/icons/note_outlined.svg")
                                                              : QStringLiteral("assets/icons/history.svg");
        options.append({icon, label, value, value == QLatin1String("recall")});
    }
    // Without options no sheet is opened, so a long press on a system row does nothing.
    if (options.isEmpty())
        co_return;
    auto choosing = KarvoBottomSheet::show<QString>(this, options);
    const std::optional<QString> choice = co_await std::move(choosing);
    if (!self || !choice)
        co_return;
    if (*choice == QLatin1String("reply")) {
        _setReplyTarget(row);
        _ui.composer->field()->setFocus();
    } else if (*choice == QLatin1String("copy")) {
        QApplication::clipboard()->setText(CommunityChatRows::text(row.value(QLatin1String("content"))));
        showNotice(QStringLiteral("已复制"));
    } else if (*choice == QLatin1String("recall") && _notifier) {
        // Recalling needs the message's id; a row without one is left as it is.
        if (const std::optional<qint64> id = CommunityChatRows::messageId(row)) {
            auto recalling = _notifier->recallMessage(*id, isMine);
            co_await std::move(recalling);
        }
    }
}

QCoro::Task<> CommunityChatScreen::_onQuoteTap(std::optional<qint64> quotedId)
{
    QPointer<CommunityChatScreen> self(this);
    if (!quotedId || !_notifier)
        co_return;
    // The quoted message may lie outside the rows now listed, so the notifier is asked to bring it
    // in first; only a found one is scrolled to.
    auto jumping = _notifier->jumpToMessage(*quotedId);
    const bool found = co_await std::move(jumping);
    if (!self)
        co_return;
    if (!found) {
        showNotice(QStringLiteral("原消息已被删除"));
        co_return;
    }
    const qint64 id = *quotedId;
    QTimer::singleShot(0, this, [this, id] { _ui.messages->scrollToMessage(id); });
}

QCoro::Task<> CommunityChatScreen::_loadMoreHistory()
{
    QPointer<CommunityChatScreen> self(this);
    if (!_notifier)
        co_return;
    // Read before loading, because the oldest id moves on once older rows are in. If 120 is the
    // oldest and 90 to 119 arrive, row 120 goes to the bottom edge and the new rows fill the view
    // above it.
    const std::optional<qint64> anchor = _notifier->state().oldestMessageId;
    // The view is moved only if the oldest row was laid out when loading began. A reader who is
    // further down is left where they are.
    const bool anchored = anchor && _ui.messages->isMessageLaidOut(*anchor);
    auto loading = _notifier->loadMoreHistory();
    const bool inserted = co_await std::move(loading);
    if (!self || !inserted || !anchored)
        co_return;
    const qint64 id = *anchor;
    QTimer::singleShot(0, this, [this, id] { _ui.messages->revealAtBottom(id); });
}

QCoro::Task<> CommunityChatScreen::_loadNewer()
{
    QPointer<CommunityChatScreen> self(this);
    if (!_notifier)
        co_return;
    // The row at the end of the window stays at the bottom of the view, the new page below it.
    std::optional<qint64> anchor;
    // The last row that is not unsent wins, as later rows overwrite the anchor: with 8, 9 and then
    // an unsent one, the anchor is 9. Unsent rows are passed over because they do not mark where
    // the loaded window ends.
    for (const QJsonObject &row : _notifier->state().messages)
        if (!CommunityChatRows::isUnsent(row))
            anchor = CommunityChatRows::messageId(row);
    const bool anchored = anchor && _ui.messages->isMessageLaidOut(*anchor);
    auto loading = _notifier->loadNewer();
    const bool added = co_await std::move(loading);
    if (!self || !added || !anchored)
        co_return;
    const qint64 id = *anchor;
    QTimer::singleShot(0, this, [this, id] { _ui.messages->revealAtBottom(id); });
}

// ---- Header ----

QCoro::Task<> CommunityChatScreen::_showOnlineMembers()
{
    QPointer<CommunityChatScreen> self(this);
    auto loading = loadMembers(QStringLiteral("在线成员加载失败，请重试"));
    const bool loaded = co_await std::move(loading);
    if (!loaded || !self)
        co_return;
    // The sheet gets the members online at this moment, read after loading has succeeded;
    // loadMembers has already told the user of a failure.
    auto *sheet = new OnlineMembersSheet(_notifier->state().onlineMembers());
    sheet->setObjectName(QStringLiteral("onlineMembersSheet"));
    auto opening = BottomSheet::open(this, sheet);
    co_await std::move(opening);
}

void CommunityChatScreen::_openCommunityDetail()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    const qint64 id = _communityId;
    // Takes the navigator and the id but not this screen, so the push does not depend on the chat
    // page staying alive. The navigator is held by a QPointer and tested before use.
    startDetached(
        [](QPointer<Navigator> navigator, qint64 id) -> QCoro::Task<> {
            if (!navigator)
                co_return;
            auto pushing = navigator->push(
                std::make_unique<PageRoute>(RouteSettings{}, [id] { return new CommunityDetailScreen(id); }));
            co_await std::move(pushing);
        }(navigator, id),
        QStringLiteral("[CommunityChat] detail"));
}
