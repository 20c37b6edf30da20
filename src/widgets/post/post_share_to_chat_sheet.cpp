/*
 * Lets the user pick friends and communities and sends them a post as a chat message. The state
 * lives in a few members: the loaded targets, the search text, and sets of keys for selected,
 * sending and failed targets. Whatever changes them calls render(), which throws the content away
 * and builds it anew from that state, so no tile is updated in place. Loading and sending are
 * detached coroutines that test a QPointer to the sheet after each await. Targets are matched by
 * stableKey(), which ties selection and failures to tiles across rebuilds.
 */
#include "widgets/post/post_share_to_chat_sheet.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "services/api/api_failure_message.h"
#include "services/api/chat/chat_service.h"
#include "utils/image_utils.h"

#include <QAction>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString sendFailedText = QStringLiteral("发送失败，请重试");
const QColor shareBlue = QColor::fromRgba(0xFF1D9BF0);

// Gives an error found on this side the shape of a server reply, so _sendSelected() handles both
// the same way.
RawApiResponse failure(const QString &message)
{
    RawApiResponse response;
    response.success = false;
    response.message = message;
    response.retryable = false;
    return response;
}

// A tile that reports a left click.
class TargetTile : public QWidget {
public:
    explicit TargetTile(std::function<void()> onTap) : _onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the tile does nothing, so dragging off it cancels the tap.
        if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

PostShareToChatSheet::Services PostShareToChatSheet::Services::app()
{
    Services services;
    services.loadTargets = [] {
        // The resolver is a parameter of the inner coroutine, so it lives in that coroutine's
        // frame until loading ends. As a local of the outer lambda it would be destroyed while its
        // own task was still running.
        return [](PostShareTargetResolver resolver) -> QCoro::Task<QList<PostShareTarget>> {
            QCoro::Task<QList<PostShareTarget>> loading = resolver.loadTargets();
            co_return co_await std::move(loading);
        }(PostShareTargetResolver());
    };
    services.sendToCommunity = [](qint64 communityId, CommunityApiService::ChatMessage message) {
        return CommunityApiService::instance().sendMessage(communityId, std::move(message));
    };
    services.getOrCreateConversation = [](qint64 userId) {
        return ChatService::instance().getOrCreateConversation(userId);
    };
    // content and mediaUrl come by value and are moved on, so the request does not depend on
    // strings of the caller.
    services.sendMessage = [](qint64 conversationId, QString content, std::optional<QString> mediaUrl, qint64 postId) {
        return ChatService::instance().sendMessage(conversationId, std::move(content), std::move(mediaUrl), postId);
    };
    return services;
}

PostShareToChatSheet::PostShareToChatSheet(Post post, Services services, QWidget *parent)
    : QWidget(parent), _post(std::move(post)), _services(std::move(services))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(12);
    auto *title = new PlainLabel(QStringLiteral("发送帖子到聊天"));
    setFontStyle(title, 18, QFont::Bold);
    setTextColor(title, &AppColors::textPrimary);
    column->addWidget(title);

    _search = new QLineEdit;
    _search->setPlaceholderText(QStringLiteral("搜索好友或群聊"));
    QAction *find = _search->addAction(QIcon(), QLineEdit::LeadingPosition);
    find->setToolTip(QStringLiteral("搜索"));
    auto *clear = new QAction(QString(), _search);
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setToolTip(QStringLiteral("清除"));
    clear->setVisible(false);
    _search->addAction(clear, QLineEdit::TrailingPosition);
    connect(clear, &QAction::triggered, _search, &QLineEdit::clear);
    // The icons are pixmaps drawn in one colour and the style sheet holds colour names as text, so
    // both are made again when the theme changes.
    followTheme(_search, [search = _search, find, clear] {
        const QColor hint = AppColors::textSecondary();
        find->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/search.svg"), QSize(18, 18), hint)));
        clear->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), QSize(18, 18), hint)));
        search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 18px; "
                                             "padding: 6px 8px; color: %2; }")
                                  .arg(AppColors::backgroundSecondary().name(), AppColors::textPrimary().name()));
    });
    // The search field sits outside the part that render() replaces, so it keeps its focus and
    // caret while the list is rebuilt at each change of the text.
    connect(_search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        _query = text;
        clear->setVisible(!text.isEmpty());
        render();
    });
    column->addWidget(_search);

    // This layout stays for the life of the sheet; render() puts the current content into it.
    _body = new QVBoxLayout;
    _body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_body, 1);
    // Comes last because startLoad() renders at once and needs _body.
    startLoad();
}

// Post and services move into the sheet's widget, so the sheet does not lean on the caller's
// copies while it is open.
QCoro::Task<> PostShareToChatSheet::show(QWidget *context, Post post, Services services)
{
    BottomSheetOptions options;
    options.draggable = true;
    options.maxHeightFraction = 0.82;
    auto *sheet = new PostShareToChatSheet(std::move(post), std::move(services));
    QCoro::Task<QVariant> opening = BottomSheet::open(context, sheet, options);
    co_await std::move(opening);
}

// The title is the trimmed text of the post, cut when too long. A post without text is named by
// its id: id 42 gives "查看帖子 #42".
QString PostShareToChatSheet::_postShareTitle(const Post &post)
{
    const QString text = post.content.value_or(QString()).trimmed();
    if (text.isEmpty())
        return QStringLiteral("查看帖子 #%1").arg(post.id);
    if (text.size() <= titleLimit)
        return text;
    int cut = titleLimit;
    // Never leave half of a character made of two UTF-16 units.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    // The ellipsis comes on top of the cut, so the result can be one unit longer than titleLimit.
    return text.left(cut) + QStringLiteral("…");
}

// Picks the first image that is not blank, then the thumbnail, then nothing: images "" and "a.jpg"
// give "a.jpg". Trimming serves the test alone; the address is returned as stored.
std::optional<QString> PostShareToChatSheet::_postSharePreviewMediaUrl(const Post &post)
{
    if (post.images)
        for (const QString &image : *post.images)
            if (!image.trimmed().isEmpty())
                return image;
    if (post.thumbnailUrl && !post.thumbnailUrl->trimmed().isEmpty())
        return *post.thumbnailUrl;
    return std::nullopt;
}

void PostShareToChatSheet::startLoad()
{
    // Each load takes a new number, and a result is kept only while its number is the latest. If
    // load 2 starts before load 1 has ended, the late result of load 1 is dropped.
    const quint64 generation = ++_loadGeneration;
    _targets.reset();
    _loadFailed = false;
    // With no targets and no failure set, this draws the spinner before the request starts.
    render();
    QPointer<PostShareToChatSheet> self(this);
    // The coroutine has no captures and takes what it needs as parameters: the lambda object dies
    // when startLoad() returns, while parameters stay in the frame.
    auto loading = [](QPointer<PostShareToChatSheet> self, quint64 generation,
                      QCoro::Task<QList<PostShareTarget>> task) -> QCoro::Task<> {
        std::optional<QList<PostShareTarget>> loaded;
        try {
            loaded = co_await std::move(task);
        } catch (...) {
            // An exception leaves the optional empty, which is the mark of a failed load; an empty
            // list is a successful load with nobody to send to.
            loaded.reset();
        }
        // self is tested first, since reading the number of a destroyed sheet would be invalid.
        if (!self || self->_loadGeneration != generation)
            co_return;
        self->_targets = loaded;
        self->_loadFailed = !loaded;
        self->render();
    };
    startDetached(loading(self, generation, _services.loadTargets()), QStringLiteral("share targets"));
}

// Selection, failures and sending marks refer to the list being dropped, so they are cleared with
// it. The search text stays and filters the new list.
void PostShareToChatSheet::_retryLoadTargets()
{
    _selectedKeys.clear();
    _failures.clear();
    _sendingKeys.clear();
    startLoad();
}

// Failures take precedence over the selection count: with 3 selected and 1 failed, the line speaks
// of the 1 failure.
QString PostShareToChatSheet::statusText() const
{
    if (!_failures.isEmpty())
        return QStringLiteral("失败 %1 个，可重试").arg(_failures.size());
    return QStringLiteral("已选 %1 个").arg(_selectedKeys.size());
}

QString PostShareToChatSheet::sendButtonText() const
{
    if (_isSending)
        return QStringLiteral("发送中...");
    return _failures.isEmpty() ? QStringLiteral("发送") : QStringLiteral("重试");
}

// Null when no tile is drawn for the key, for instance while the search hides it or the list is
// loading. A tile is replaced at the next render(), so the pointer should not be kept.
QWidget *PostShareToChatSheet::tileOf(const QString &stableKey) const
{
    return _tiles.value(stableKey);
}

QStringList PostShareToChatSheet::sectionTitles() const
{
    return _sections;
}

// Rebuilds the part below the search field from the members. It shows one of three states: load
// failed, still loading, or the list with its bottom bar.
void PostShareToChatSheet::render()
{
    if (_content) {
        _content->hide();
        // render() is often called from a click on a tile or button inside the old content.
        // Deleting it at once would destroy the sender, and the function it is running, in
        // mid-call; hiding it first takes it off the screen meanwhile.
        _content->deleteLater();
    }
    // These point to or describe widgets of the old content, so they are emptied before the new
    // content fills them.
    _tiles.clear();
    _sections.clear();
    _sendButton = nullptr;
    _status = nullptr;
    _content = new QWidget;
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The failure is tested before the missing list, because _targets is empty in both cases and
    // the spinner would otherwise hide the error.
    if (_loadFailed) {
        _content->setMinimumHeight(220);
        column->addStretch(1);
        auto *error = new PlainLabel(QStringLiteral("加载分享对象失败"));
        error->setAlignment(Qt::AlignCenter);
        setTextColor(error, QColor(0xE0, 0x24, 0x5E));
        column->addWidget(error);
        auto *retry = new QPushButton(QStringLiteral("重试"));
        retry->setObjectName(QStringLiteral("retryLoad"));
        connect(retry, &QPushButton::clicked, this, &PostShareToChatSheet::_retryLoadTargets);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (!_targets) {
        _content->setMinimumHeight(180);
        auto *spinner = new ProgressRing;
        spinner->setColor(shareBlue);
        column->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        const QList<PostShareTarget> visible = filterPostShareTargets(*_targets, _query);
        auto centred = [column](const QString &text) {
            auto *label = new PlainLabel(text);
            label->setObjectName(QStringLiteral("shareEmpty"));
            label->setAlignment(Qt::AlignCenter);
            setTextColor(label, &AppColors::textSecondary);
            label->setContentsMargins(0, 48, 0, 48);
            column->addWidget(label);
        };
        // An empty load and a search without a match get different texts; the first wins when both
        // hold.
        if (_targets->isEmpty())
            centred(QStringLiteral("暂无可发送的聊天或社群"));
        else if (visible.isEmpty())
            centred(QStringLiteral("没有找到相关好友或群聊"));
        else
            column->addWidget(buildList(visible), 1);
        // The bar is also there when the search matches nothing, since targets picked earlier stay
        // selected while hidden and can still be sent.
        column->addWidget(_buildBottomBar());
    }
    _body->addWidget(_content);
}

QWidget *PostShareToChatSheet::buildList(const QList<PostShareTarget> &visible)
{
    // Gathered from the whole list rather than the filtered one, so a target does not change its
    // section because of the search.
    QSet<QString> recentKeys;
    for (const PostShareTarget &target : std::as_const(*_targets))
        if (target.isRecent)
            recentKeys.insert(target.stableKey());
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto section =
        [this, column, &visible](const QString &name, const std::function<bool(const PostShareTarget &)> &in) {
        // The pointers lead into visible, which outlives this call; the tiles copy the target they
        // need.
        QList<const PostShareTarget *> members;
        for (const PostShareTarget &target : visible)
            if (in(target))
                members << &target;
        // A section without members leaves no heading and no entry in _sections.
        if (members.isEmpty())
            return;
        _sections << name;
        auto *heading = new PlainLabel(name);
        setFontStyle(heading, 13, QFont::Bold);
        setTextColor(heading, &AppColors::textSecondary);
        heading->setContentsMargins(0, 8, 0, 4);
        column->addWidget(heading);
        for (const PostShareTarget *target : members)
            column->addWidget(_buildTargetTile(*target));
    };
    // A target whose key is recent is listed here and left out of the two sections below, so a
    // recent friend does not appear again under friends.
    section(QStringLiteral("最近"),
            [&recentKeys](const PostShareTarget &t) { return recentKeys.contains(t.stableKey()); });
    section(QStringLiteral("好友"), [&recentKeys](const PostShareTarget &t) {
        return t.type == PostShareTargetType::friend_ && !recentKeys.contains(t.stableKey());
    });
    section(QStringLiteral("群聊"), [&recentKeys](const PostShareTarget &t) {
        return t.type == PostShareTargetType::community && !recentKeys.contains(t.stableKey());
    });
    column->addStretch(1);
    scroll->setWidget(list);
    // The sheet takes the height its content asks for: let the list ask for its rows.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 420));
    return scroll;
}

// Friends get the avatar built from their user. Communities get a group icon on a round ground,
// which is returned itself when there is no picture address and otherwise passed to the image
// builder as its fallback.
QWidget *PostShareToChatSheet::_buildTargetAvatar(const PostShareTarget &target)
{
    if (target.type == PostShareTargetType::friend_)
        return ImageUtils::buildAvatar(target.user, 20);
    auto *fallback = new QWidget;
    fallback->setFixedSize(40, 40);
    fallback->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 20px;").arg(AppColors::backgroundSecondary().name()));
    auto *icon = new QHBoxLayout(fallback);
    icon->setContentsMargins(0, 0, 0, 0);
    icon->addWidget(
        new SvgIconView(QStringLiteral("assets/icons/groups_outlined.svg"), QSize(22, 22), &AppColors::textSecondary),
        0, Qt::AlignCenter);
    const QString url = target.community ? target.community->avatarUrl.value_or(QString()).trimmed() : QString();
    if (url.isEmpty())
        return fallback;
    QWidget *picture =
        ImageUtils::buildCircularRemoteImage(ImageUtils::resolveUrl(url), AppColors::backgroundSecondary(), fallback);
    picture->setFixedSize(40, 40);
    return picture;
}

QWidget *PostShareToChatSheet::_buildTargetTile(const PostShareTarget &target)
{
    const QString key = target.stableKey();
    const bool selected = _selectedKeys.contains(key);
    // The target is captured by value, since the reference leads into the filtered list that
    // render() drops when it returns.
    auto *tile = new TargetTile([this, target] { _toggleSelection(target); });
    tile->setObjectName(QStringLiteral("shareTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(
        selected ? QStringLiteral("#shareTile { background: rgba(29,155,240,15); border-radius: 14px; }") : QString());
    // While sending, tiles that are not selected are greyed out. A target that was delivered
    // leaves the selection, so its tile is disabled too until the run ends.
    tile->setEnabled(!_isSending || selected);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 6, 4, 6);
    row->setSpacing(12);
    row->addWidget(_buildTargetAvatar(target));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new PlainLabel(target.title());
    setFontStyle(title, 15, QFont::DemiBold);
    setTextColor(title, &AppColors::textPrimary);
    // A failure text takes the place of the subtitle, and its colour below turns red.
    auto *subtitle = new PlainLabel(_failures.value(key, target.subtitle()));
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    setFontStyle(subtitle, 12);
    setTextColor(subtitle, [failed = _failures.contains(key)] {
        return failed ? QColor(0xE0, 0x24, 0x5E) : AppColors::textSecondary();
    });
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // The spinner stands where the check mark or empty circle would be, so a target being sent
    // shows one sign at a time.
    if (_sendingKeys.contains(key)) {
        auto *spinner = new ProgressRing(nullptr, 20, 2);
        spinner->setColor(shareBlue);
        row->addWidget(spinner);
    } else {
        if (selected) {
            row->addWidget(new SvgIconView(QStringLiteral("assets/icons/check_circle.svg"), QSize(22, 22), shareBlue));
        } else {
            auto *circle = new QWidget;
            circle->setObjectName(QStringLiteral("emptyCircle"));
            circle->setFixedSize(20, 20);
            circle->setStyleSheet(QStringLiteral("#emptyCircle { border: 2px solid %1; border-radius: 10px; }")
                                      .arg(AppColors::textTertiary().name()));
            row->addWidget(circle);
        }
    }
    _tiles.insert(key, tile);
    return tile;
}

QWidget *PostShareToChatSheet::_buildBottomBar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *status = new PlainLabel(statusText());
    status->setObjectName(QStringLiteral("shareStatus"));
    setFontStyle(status, 13);
    setTextColor(status, &AppColors::textSecondary);
    row->addWidget(status, 1);
    _status = status;
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("shareCancel"));
    cancel->setFlat(true);
    // Cancel is off during a run.
    cancel->setEnabled(!_isSending);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (BottomSheet *sheet = BottomSheet::of(this))
            sheet->dismiss();
    });
    row->addWidget(cancel);
    auto *send = new QPushButton(sendButtonText());
    send->setObjectName(QStringLiteral("shareSend"));
    // Nothing can be sent without a selection, and the button is off during a run. It is built
    // again by render(), so its state follows the members.
    send->setEnabled(!_isSending && !_selectedKeys.isEmpty());
    send->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 16px; "
                                       "padding: 6px 18px; } QPushButton:disabled { background: %2; }")
                            .arg(shareBlue.name(), AppColors::textTertiary().name()));
    // A click handler cannot await, so the send runs detached; _sendSelected() itself guards
    // against a second run.
    connect(send, &QPushButton::clicked, this,
            [this] { startDetached(_sendSelected(), QStringLiteral("share send")); });
    row->addWidget(send);
    _sendButton = send;
    return bar;
}

void PostShareToChatSheet::_toggleSelection(const PostShareTarget &target)
{
    // Selected tiles stay enabled during a run, so taps still arrive and are ignored here; the
    // selection must not change under the batch.
    if (_isSending)
        return;
    const QString key = target.stableKey();
    if (_selectedKeys.contains(key)) {
        _selectedKeys.remove(key);
        // A deselected target is no longer up for a retry, so its failure goes too. Otherwise the
        // status line and the button would keep offering one.
        _failures.remove(key);
    } else {
        _selectedKeys.insert(key);
    }
    render();
}

// Sends the post to the selected targets one after another and redraws after each. Delivered
// targets leave the selection and failed ones stay in it, so pressing the button again retries
// just those.
QCoro::Task<> PostShareToChatSheet::_sendSelected()
{
    if (_isSending || _selectedKeys.isEmpty() || !_targets)
        co_return;
    QList<PostShareTarget> batch;
    // The batch is a copy in the order of the loaded list, not of the taps, and includes targets
    // the search hides. Nothing that happens to _targets during the awaits affects it.
    for (const PostShareTarget &target : std::as_const(*_targets))
        if (_selectedKeys.contains(target.stableKey()))
            batch << target;
    if (batch.isEmpty())
        co_return;
    // Set before the first await, so another click meets the guard at the top.
    _isSending = true;
    _failures.clear();
    _sendingKeys.clear();
    // The whole batch is marked at the start, so tiles still waiting for their turn show a spinner
    // as well.
    for (const PostShareTarget &target : std::as_const(batch))
        _sendingKeys.insert(target.stableKey());
    render();
    // Looked up while the sheet is surely in its window, because the notices at the end come after
    // awaits and, on full success, after the sheet was dismissed.
    SnackBarHost &host = SnackBarHost::of(this);
    QPointer<PostShareToChatSheet> self(this);
    int successes = 0;
    for (const PostShareTarget &target : std::as_const(batch)) {
        const QString key = target.stableKey();
        std::optional<RawApiResponse> reply;
        try {
            QCoro::Task<RawApiResponse> sending = _sendToTarget(target);
            reply = co_await std::move(sending);
        } catch (...) {
            // An exception ends this one target, not the run: the empty reply becomes the general
            // failure text and the loop goes on.
            reply.reset();
        }
        // The sheet may have been destroyed during the request; members are not touched before
        // this test, and the remaining targets are then not sent to.
        if (!self)
            co_return;
        _sendingKeys.remove(key);
        if (!reply) {
            _failures.insert(key, sendFailedText);
        } else if (!reply->success) {
            _failures.insert(key, apiFailureMessage(*reply, sendFailedText));
        } else {
            ++successes;
            _selectedKeys.remove(key);
        }
        render();
    }
    _isSending = false;
    render();
    // With 3 targets sent, the sheet closes and the notice counts 3. With 2 sent and 1 failed it
    // stays open for a retry and the notice gives both numbers. If none got through there is no
    // notice, as the tiles carry the reasons.
    if (_failures.isEmpty() && successes > 0) {
        if (BottomSheet *sheet = BottomSheet::of(this))
            sheet->dismiss();
        host.show(SnackBarRequest{QStringLiteral("已发送给 %1 个聊天").arg(successes)});
    } else if (successes > 0) {
        host.show(SnackBarRequest{QStringLiteral("已发送 %1 个，失败 %2 个").arg(successes).arg(_failures.size())});
    }
}

// A community takes the post in one message that carries its title, picture and id; a friend needs
// a conversation first and goes through _sendToFriend().
QCoro::Task<RawApiResponse> PostShareToChatSheet::_sendToTarget(PostShareTarget target)
{
    if (target.type == PostShareTargetType::community) {
        CommunityApiService::ChatMessage message;
        message.content = _postShareTitle(_post);
        message.messageType = QStringLiteral("post");
        message.mediaUrl = _postSharePreviewMediaUrl(_post);
        message.relatedId = _post.id;
        QCoro::Task<RawApiResponse> sending =
            _services.sendToCommunity(target.community ? target.community->id : 0, std::move(message));
        co_return co_await std::move(sending);
    }
    QCoro::Task<RawApiResponse> sending = _sendToFriend(std::move(target));
    co_return co_await std::move(sending);
}

QCoro::Task<RawApiResponse> PostShareToChatSheet::_sendToFriend(PostShareTarget target)
{
    // Title, picture, id and services are copied before the first await, because the sheet and its
    // members may be gone when the conversation arrives.
    const QString title = _postShareTitle(_post);
    const std::optional<QString> preview = _postSharePreviewMediaUrl(_post);
    const qint64 postId = _post.id;
    Services services = _services;
    QCoro::Task<RawApiResponse> finding = services.getOrCreateConversation(target.user ? target.user->id : 0);
    const RawApiResponse reply = co_await std::move(finding);
    // The failed reply is returned unchanged, so its own message can reach the tile.
    if (!reply.success)
        co_return reply;
    // Two shapes are accepted: {"conversation": {"id": 7}} and {"id": 7}. Missing or other data
    // turns into an empty object, which fails at the id test below.
    QJsonObject conversation = reply.data.value_or(QJsonValue()).toObject();
    if (conversation.value(QLatin1String("conversation")).isObject())
        conversation = conversation.value(QLatin1String("conversation")).toObject();
    const QJsonValue idValue = conversation.value(QLatin1String("id"));
    // The id may be a number or a string; both 7 and "7" become the text "7". A missing id gives
    // an empty text, for which toLongLong() reports failure.
    const QString idText = idValue.isDouble() ? QString::number(idValue.toInteger()) : idValue.toString();
    bool ok = false;
    const qint64 conversationId = idText.toLongLong(&ok);
    // Without a positive id there is no conversation to send to, so the step ends as a failed
    // reply and no message request is made.
    if (!ok || conversationId <= 0)
        co_return failure(sendFailedText);
    QCoro::Task<RawApiResponse> sending = services.sendMessage(conversationId, title, preview, postId);
    co_return co_await std::move(sending);
}
