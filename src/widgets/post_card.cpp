/*
 * Shows one post as a widget tree built once in the constructor, then turns clicks into calls on
 * the caller's callbacks or on the injected service functions. The menu, its follow-up steps and
 * the statistics sheet are coroutines started detached from click handlers. They open a sheet or
 * dialog or send a request, suspend, and check a QPointer to the card before using its members
 * again. The post is read throughout and not written, so the widgets keep the values they were
 * built with.
 */
#include "widgets/post_card.h"

#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/plain_label.h"
#include "providers/auth/auth_provider.h"
#include "providers/blocking/block_coordinator.h"
#include "providers/blocking/blocking_providers.h"
#include "screens/post/create_post_screen.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/topics/topic_search_results_screen.h"
#include "services/api/api_failure_message.h"
#include "services/api/post_service.h"
#include "services/api/report_service.h"
#include "utils/image_utils.h"
#include "video/inline_video_player.h"
#include "video/player_pool.h"
#include "widgets/adaptive_post_image_gallery.h"
#include "widgets/karvo/karvo_post_action_bar.h"
#include "widgets/plindor_bottom_sheet.h"
#include "widgets/post_author_meta_line.h"
#include "widgets/quoted_post_preview.h"
#include "widgets/rich_text_content.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These two mark the outcome of blocking and deleting; reporting and failed statistics pass no
// colour of their own.
const QColor successGreen = QColor::fromRgb(0x2E, 0x7D, 0x32);
const QColor failureRed = QColor::fromRgb(0xD3, 0x2F, 0x2F);

// Pushes a page on the navigator holding `from`; nothing when there is none.
void pushPage(QWidget *from, const QString &name, std::function<QWidget *()> build)
{
    if (Navigator *navigator = Navigator::of(from))
        startDetached(
            [](QCoro::Task<QVariant> pushing) -> QCoro::Task<> {
                // The task comes in as a parameter, so it is moved into the coroutine frame and
                // survives suspension. A capture would sit in the temporary closure, which is gone
                // once this statement ends. The page's result is dropped.
                co_await std::move(pushing);
            }(navigator->push(std::make_unique<PageRoute>(RouteSettings{name}, std::move(build)))),
            QStringLiteral("post card page"));
}

// Stands in for the sheet that shares a post into a chat until it lands.
void postShareToChatStandIn(QWidget *from, const Post &)
{
    SnackBarHost::of(from).show(
        SnackBarRequest{QStringLiteral("分享到聊天即将上线"), {}, SnackBarRequest::quickDuration});
}

// The row and its children belong to the given parent. The stretch between the two labels pushes
// the value to the right edge, however long the label is.
QWidget *statRow(const QString &icon, const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("statRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(new SvgIconView(icon, QSize(22, 22), AppColors::accent(), row));
    line->addSpacing(12);
    auto *name = new PlainLabel(label, row);
    setFontStyle(name, 15);
    setTextColor(name, AppColors::textPrimary());
    line->addWidget(name);
    line->addStretch(1);
    auto *shown = new PlainLabel(value, row);
    shown->setObjectName(QStringLiteral("statValue"));
    setFontStyle(shown, 15, QFont::DemiBold);
    setTextColor(shown, AppColors::textPrimary());
    line->addWidget(shown);
    return row;
}

// The plain text form of a statistic, or the fallback when the server sent none.
QString statValue(const QJsonObject &data, const QString &key, qint64 fallback)
{
    // A missing key gives an undefined value, which is neither number nor string, so it ends at
    // the fallback, as do null, booleans and nested values.
    const QJsonValue value = data.value(key);
    // Fifteen significant digits keep ordinary counts whole: 1234567 prints as "1234567", where
    // the default of six digits would print "1.23457e+06".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    // A string is shown exactly as sent, even an empty one, without trying to read a number from
    // it.
    if (value.isString())
        return value.toString();
    return QString::number(fallback);
}

} // namespace

// Nothing is looked up while the set is built. Each function finds its container, navigator or
// service when called, starting from the widget it is handed, so the card may be constructed
// before it is placed in a window.
PostCard::Services PostCard::appServices()
{
    Services services;
    // No container and no signed-in user give the same empty answer, which the menu takes as "not
    // the author" and so leaves out deletion.
    services.signedInUserId = [](QWidget *from) -> std::optional<qint64> {
        ProviderContainer *container = ProviderContainer::of(from);
        if (!container)
            return std::nullopt;
        const AuthState state = container->read(authProvider);
        if (!state.isSignedIn())
            return std::nullopt;
        return state.user->id;
    };
    // This lambda is itself a coroutine, and its closure lives in the card's services, which can
    // be destroyed while the call is suspended. It therefore captures nothing and works only with
    // parameters and locals, which are kept in the frame.
    services.blockUser = [](QWidget *from, qint64 userId) -> QCoro::Task<BlockActionResult> {
        ProviderContainer *container = ProviderContainer::of(from);
        if (!container)
            co_return BlockActionResult{};
        // Holding the shared pointer in the frame keeps the coordinator alive until the awaited
        // block has finished.
        const std::shared_ptr<BlockCoordinator> coordinator = container->read(blockCoordinatorProvider);
        auto blocking = coordinator->blockUser(userId);
        co_return co_await std::move(blocking);
    };
    services.reportPost = [](qint64 postId, QString reason) {
        return ReportService::instance().reportPost(postId, std::move(reason));
    };
    services.deletePost = [](qint64 postId) { return PostService::instance().deletePost(postId); };
    services.getPostStats = [](qint64 postId) { return PostService::instance().getPostStats(postId); };
    services.openUserProfile = [](QWidget *from, const User &user) {
        // The user is captured by value because the builder is handed on to the route and may run
        // after the caller's reference has ended. The topic and repost builders below copy for the
        // same reason.
        pushPage(from, QStringLiteral("/user"), [user] { return static_cast<QWidget *>(new UserProfileScreen(user)); });
    };
    services.openTopic = [](QWidget *from, const QString &topic) {
        pushPage(from, QStringLiteral("/topic"),
                 [topic] { return static_cast<QWidget *>(new TopicSearchResultsScreen(topic)); });
    };
    services.repost = [](QWidget *from, const Post &post) {
        pushPage(from, QStringLiteral("/create-post"),
                 [post] { return static_cast<QWidget *>(new CreatePostScreen(std::nullopt, std::nullopt, post)); });
    };
    services.share = postShareToChatStandIn;
    return services;
}

const QList<PostCard::ReportOption> &PostCard::reportOptions()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The report sheet lists the entries in this order, showing the label and sending
    // the reason.
    static const QList<ReportOption> options{
        {QStringLiteral("spam"), QStringLiteral("骚扰信息")},     {QStringLiteral("fake"), QStringLiteral("虚假信息")},
        {QStringLiteral("violence"), QStringLiteral("暴力内容")}, {QStringLiteral("hate"), QStringLiteral("仇恨言论")},
        {QStringLiteral("other"), QStringLiteral("其他")},
    };
    return options;
}

// The members are filled before the body runs, which matters because the column builder called
// here reads the post, the list of posts and the callbacks' owner. The services are only stored
// now and are called on later clicks.
PostCard::PostCard(Post post, Callbacks callbacks, std::optional<QList<Post>> posts, Services services, QWidget *parent)
    : QWidget(parent), _post(std::move(post)), _callbacks(std::move(callbacks)), _posts(std::move(posts)),
      _services(std::move(services))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 8, 0);
    row->setSpacing(12);
    // No click handler is attached here; mouseReleaseEvent recognises a click on the avatar by its
    // geometry.
    _avatar = ImageUtils::buildAvatar(_post.author, 20, this);
    _avatar->setCursor(Qt::PointingHandCursor);
    row->addWidget(_avatar, 0, Qt::AlignTop);
    row->addWidget(_buildNormalPostContentColumn(), 1);
    outer->addLayout(row);
    // The divider is painted; it leaves 72 free on the left and 16 on the right.
    outer->addSpacing(1);
    setCursor(Qt::PointingHandCursor);
}

// Stacks the parts from top to bottom and adds only those the post has. The members for text,
// quote, gallery and video stay null when their part is missing, so users of the matching
// accessors must expect null.
QWidget *PostCard::_buildNormalPostContentColumn()
{
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(0);
    _authorLine = new PostAuthorMetaLine(
        _post, [this] { _openUserProfile(); }, column);
    heading->addWidget(_authorLine, 1, Qt::AlignTop);
    heading->addWidget(_buildCompactMoreButton(), 0, Qt::AlignTop);
    layout->addLayout(heading);

    // Missing and empty content are treated alike: no text widget and no gap above it.
    const QString content = _post.content.value_or(QString());
    if (!content.isEmpty()) {
        QFont font;
        font.setPixelSize(15);
        // A topic click goes to the service, while a click on the remaining text is passed on
        // below as a tap on the card. Every function is tested before use because a caller may
        // leave it empty.
        _text = new RichTextContent(
            content, RichTextContent::Style{font, AppColors::textPrimary(), 1.4},
            RichTextContent::defaultHighlightStyle(), std::nullopt, false,
            [this](const QString &topic) {
            if (_services.openTopic)
                _services.openTopic(this, topic);
            },
            {}, column);
        connect(_text, &RichTextContent::textClicked, this, [this] {
            if (_callbacks.onTap)
                _callbacks.onTap();
        });
        layout->addSpacing(2);
        layout->addWidget(_text);
    }

    // Until quoting posts are drawn as a thread, the quoted post shows as its preview.
    if (_post.quotedPostId) {
        // The id alone decides that a preview appears. The quoted post itself may be absent, and
        // then the preview gets only the id to work with.
        _quote = new QuotedPostPreview(_post.quotedPost ? std::optional<Post>(*_post.quotedPost) : std::nullopt,
                                       *_post.quotedPostId, column);
        layout->addWidget(_quote);
    }

    // Empty entries are dropped before the test, so a list holding one empty string and one path
    // gives a gallery of one picture, and a list of empty strings gives none.
    QStringList images;
    for (const QString &image : _post.images.value_or(QStringList()))
        if (!image.isEmpty())
            images.append(image);
    if (!images.isEmpty()) {
        _gallery = new AdaptivePostImageGallery(images, _post, {}, _posts, column);
        layout->addSpacing(10);
        layout->addWidget(_gallery);
    }

    if (_post.hasVideo()) {
        _video = new InlineVideoPlayer(ImageUtils::resolveUrl(_post.videoUrl), 16.0 / 9.0, &videoPlayerPool(), column);
        layout->addSpacing(10);
        layout->addWidget(_video);
    }

    // Commenting does the same as tapping the card. A like is only reported to the caller; nothing
    // here changes the count or the heart.
    KarvoPostActionBar::Actions actions;
    actions.onComment = [this] {
        if (_callbacks.onTap)
            _callbacks.onTap();
    };
    actions.onLike = [this] {
        if (_callbacks.onLike)
            _callbacks.onLike();
    };
    // The statistics run as a detached task because the click handler has to return before the
    // reply can arrive.
    actions.onViews = [this] { startDetached(_showPostStats(), QStringLiteral("post statistics")); };
    actions.onRepost = [this] {
        if (_services.repost)
            _services.repost(this, _post);
    };
    actions.onShare = [this] {
        if (_services.share)
            _services.share(this, _post);
    };
    // The counts are taken from the post once, and the card itself does not refresh them. A like
    // state the server did not send counts as not liked.
    _actionBar =
        new KarvoPostActionBar(_post.commentCount, _post.likeCount, _post.viewCount, _post.isLiked.value_or(false),
                               std::move(actions), QMargins(0, 6, 0, 10), column);
    layout->addWidget(_actionBar);
    return column;
}

QWidget *PostCard::_buildCompactMoreButton()
{
    // The card is the parent only at first; once the heading joins the column's layout, the button
    // is reparented to the column.
    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("postMoreButton"));
    button->setFlat(true);
    button->setFixedSize(24, 22);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *icon = new SvgIconView(QStringLiteral("assets/icons/more_horiz.svg"), QSize(18, 18),
                                 AppColors::textSecondary(), button);
    // Without this the icon would be the widget under the pointer and could keep presses from the
    // button it covers.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centres the icon across the button: (24 - 18) / 2 = 3. It stays at the top edge rather than
    // being centred vertically.
    icon->move(3, 0);
    connect(button, &QPushButton::clicked, this,
            [this] { startDetached(_showPostActions(), QStringLiteral("post menu")); });
    _moreButton = button;
    return button;
}

void PostCard::_openUserProfile()
{
    // Serves both the avatar and the author line. A post without an author leaves both without
    // effect.
    if (_post.author && _services.openUserProfile)
        _services.openUserProfile(this, *_post.author);
}

// The host is looked up from the card on each call, so a coroutine must confirm that the card
// still exists before calling this.
void PostCard::showSnackBar(const QString &text, QColor background)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, background, SnackBarRequest::quickDuration});
}

// Asks for an action and then awaits the matching step, so this task ends only when the whole
// chain of sheets and dialogs has ended.
QCoro::Task<> PostCard::_showPostActions()
{
    const std::optional<qint64> me = _services.signedInUserId ? _services.signedInUserId(this) : std::nullopt;
    // Both conditions are needed: with user 7 signed in, a post by user 7 is their own, while with
    // nobody signed in no post is.
    const bool own = me && *me == _post.userId;
    QList<PlindorSheetOption<QString>> options{
        {QStringLiteral("assets/icons/flag_outlined.svg"), QStringLiteral("举报帖子"), QStringLiteral("report")},
        {QStringLiteral("assets/icons/block.svg"), QStringLiteral("屏蔽用户"), QStringLiteral("block")},
    };
    if (own)
        options.append({QStringLiteral("assets/icons/delete_outline.svg"), QStringLiteral("删除帖子"),
                        QStringLiteral("delete"), true});
    // The coroutine frame can outlive the card, and this pointer turns null when the card is
    // destroyed. It has to be made before the first suspension, and after each one it must be
    // checked before any member is touched.
    QPointer<PostCard> self(this);
    auto choosing = PlindorBottomSheet::show<QString>(this, options);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!chosen || !self)
        co_return;
    // The values compared here are the ones given to the options above; a renamed value must
    // change in both places or its entry does nothing.
    if (*chosen == QStringLiteral("report")) {
        auto step = _showReportDialog();
        co_await std::move(step);
    } else if (*chosen == QStringLiteral("block")) {
        auto step = _showBlockConfirmDialog();
        co_await std::move(step);
    } else if (*chosen == QStringLiteral("delete")) {
        auto step = _showDeleteConfirmDialog();
        co_await std::move(step);
    }
}

// Offers the reasons, sends the chosen one and shows the outcome. Closing the sheet without a
// choice sends nothing.
QCoro::Task<> PostCard::_showReportDialog()
{
    QList<PlindorSheetOption<QString>> options;
    for (const ReportOption &option : reportOptions())
        options.append({QStringLiteral("assets/icons/flag_outlined.svg"), option.label, option.reason});
    QPointer<PostCard> self(this);
    auto choosing = PlindorBottomSheet::show<QString>(this, options, QStringLiteral("选择举报原因"));
    const std::optional<QString> reason = co_await std::move(choosing);
    // The order matters: the services are a member of the card, so the card is checked before they
    // are read.
    if (!reason || !self || !_services.reportPost)
        co_return;
    // A refusal by the server arrives as a reply and can show its own message, while an exception
    // leads to the fixed text below.
    try {
        auto reporting = _services.reportPost(_post.id, *reason);
        const RawApiResponse reply = co_await std::move(reporting);
        if (!self)
            co_return;
        showSnackBar(reply.success ? QStringLiteral("举报已提交")
                                   : apiFailureMessage(reply, QStringLiteral("举报失败，请重试")));
    } catch (const std::exception &) {
        if (self)
            showSnackBar(QStringLiteral("举报失败，请稍后重试"));
    }
}

QCoro::Task<> PostCard::_showBlockConfirmDialog()
{
    // Copied before the first await, so the question and the final message use the same name. A
    // post without an author gets a generic word instead.
    const QString name = _post.author ? _post.author->username : QStringLiteral("该用户");
    QPointer<PostCard> self(this);
    auto asking = ConfirmDialog::ask(
        this, ConfirmOptions{QStringLiteral("屏蔽用户"),
                             QStringLiteral("确定要屏蔽@") + name
                                 + QStringLiteral(" 吗？\n\n屏蔽后你将看不到该用户的动态，对方也不会收到通知。"),
                             QStringLiteral("确认屏蔽"), QStringLiteral("取消"), true});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || !_services.blockUser)
        co_return;
    // The host is found before the request starts and gets a QPointer of its own, since it can be
    // destroyed separately from the card while the request runs. The result is shown only if both
    // remain.
    SnackBarHost *host = &SnackBarHost::of(this);
    QPointer<SnackBarHost> hostAlive(host);
    auto blocking = _services.blockUser(this, _post.userId);
    const BlockActionResult result = co_await std::move(blocking);
    if (!self || !hostAlive)
        co_return;
    // Success shows the name in green; failure shows the message from the result, or a general one
    // when there is none, in red.
    if (result.success)
        host->show(SnackBarRequest{QStringLiteral("已屏蔽@") + name, successGreen, SnackBarRequest::quickDuration});
    else
        host->show(SnackBarRequest{result.message.value_or(QStringLiteral("屏蔽失败")), failureRed,
                                   SnackBarRequest::quickDuration});
}

// Deletes only after confirmation and tells the caller through onDeleted. The card does not remove
// itself; that is left to the list holding it.
QCoro::Task<> PostCard::_showDeleteConfirmDialog()
{
    QPointer<PostCard> self(this);
    auto asking = ConfirmDialog::ask(this, ConfirmOptions{QStringLiteral("删除帖子"),
                                                          QStringLiteral("确定要删除这条帖子吗？此操作不可撤销。"),
                                                          QStringLiteral("删除"), QStringLiteral("取消"), true});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || !_services.deletePost)
        co_return;
    try {
        auto deleting = _services.deletePost(_post.id);
        const RawApiResponse reply = co_await std::move(deleting);
        if (!self)
            co_return;
        // A refused deletion ends here, so onDeleted is not called and the post stays in the
        // caller's list.
        if (!reply.success) {
            showSnackBar(apiFailureMessage(reply, QStringLiteral("删除失败，请重试")), failureRed);
            co_return;
        }
        // The callback may remove the post and destroy this card with it, which is why the card is
        // checked once more before the success message.
        if (_callbacks.onDeleted)
            _callbacks.onDeleted();
        if (self)
            showSnackBar(QStringLiteral("帖子已删除"), successGreen);
    } catch (const std::exception &) {
        if (self)
            showSnackBar(QStringLiteral("删除失败，请重试"), failureRed);
    }
}

// Loads the numbers first and opens the sheet only when they have arrived, so a failure shows a
// short message instead of an empty sheet.
QCoro::Task<> PostCard::_showPostStats()
{
    if (!_services.getPostStats)
        co_return;
    QPointer<PostCard> self(this);
    // Stays empty after a refused reply, a body that is not an object, or an exception, so all
    // three end in the same message.
    std::optional<QJsonObject> data;
    try {
        auto loading = _services.getPostStats(_post.id);
        const RawApiResponse reply = co_await std::move(loading);
        if (!self)
            co_return;
        if (reply.success && reply.data && reply.data->isObject())
            data = reply.data->toObject();
    } catch (const std::exception &) {
        // The code after the handler shows a message through the card, so a failed request needs
        // this check as much as a successful one.
        if (!self)
            co_return;
    }
    if (!data) {
        showSnackBar(QStringLiteral("获取统计失败"));
        co_return;
    }

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("postStatsSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(0);
    column->addSpacing(20);
    auto *title = new PlainLabel(QStringLiteral("帖子统计"), content);
    setFontStyle(title, 17, QFont::Bold);
    setTextColor(title, AppColors::textPrimary());
    column->addWidget(title);
    column->addSpacing(20);
    // Views fall back to 0, while likes and comments fall back to the post's own counts: with no
    // "likes" in the reply and a like count of 12, the row shows 12.
    column->addWidget(statRow(QStringLiteral("assets/icons/eye.svg"), QStringLiteral("浏览量"),
                              statValue(*data, QStringLiteral("views"), 0), content));
    column->addSpacing(14);
    column->addWidget(statRow(QStringLiteral("assets/icons/heart_outline.svg"), QStringLiteral("点赞数"),
                              statValue(*data, QStringLiteral("likes"), _post.likeCount), content));
    column->addSpacing(14);
    column->addWidget(statRow(QStringLiteral("assets/icons/chat_bubble_outline.svg"), QStringLiteral("评论数"),
                              statValue(*data, QStringLiteral("comments"), _post.commentCount), content));
    column->addSpacing(24);
    auto *close = new QPushButton(QStringLiteral("关闭"), content);
    close->setObjectName(QStringLiteral("postStatsClose"));
    close->setFixedHeight(44);
    close->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; color: %2; }")
                             .arg(AppColors::borderLight().name(), AppColors::textPrimary().name()));
    // The sheet is looked up at click time because the content is not inside one yet. The handler
    // uses only the content, so the button does not depend on the card.
    connect(close, &QPushButton::clicked, content, [content] {
        if (BottomSheet *sheet = BottomSheet::of(content))
            sheet->dismiss();
    });
    column->addWidget(close);
    BottomSheetOptions options;
    options.cornerRadius = 20;
    // The content was created without a parent and is handed over here. Nothing after the await
    // touches the card, so no further check is needed.
    auto showing = BottomSheet::open(this, content, options);
    co_await std::move(showing);
}

void PostCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // dragging off the card before letting go does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The avatar's geometry is relative to its parent, so the point is first converted to the
        // parent's coordinates. The avatar is tested first, so a click on it does not also open
        // the post.
        if (_avatar->geometry().contains(_avatar->parentWidget()->mapFrom(this, event->position().toPoint()))) {
            _openUserProfile();
        } else if (_callbacks.onTap) {
            _callbacks.onTap();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void PostCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the last pixel row, which the constructor's final spacing keeps clear of children. On
    // a card 400 wide the line starts at 72 and is 400 - 72 - 16 = 312 long, ending at 384.
    painter.fillRect(QRect(72, height() - 1, width() - 72 - 16, 1), AppColors::borderLight());
}
