/*
 * Runs a post's menu as a chain of coroutines: the action sheet yields a string key, the key picks
 * a step, and the report, block and delete steps ask once more before they call the matching
 * function of PostCardServices. Editing is handed over with no further question. The statistics
 * take a path of their own, from the server's reply through statValue() to a sheet of three rows.
 * A host can be destroyed while a sheet or request is pending, so steps that go on after an await
 * hold it in a QPointer and test it first.
 */
#include "widgets/post/post_menu_flow.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/feed/post_interaction_notifier.h"
#include "services/api/api_failure_message.h"
#include "widgets/sheets/plindor_bottom_sheet.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor successGreen = QColor::fromRgb(0x2E, 0x7D, 0x32);
const QColor failureRed = QColor::fromRgb(0xD3, 0x2F, 0x2F);

// Without a background the request carries an invalid QColor; the report and statistics notices do
// so, while block and delete pass green or red.
void showSnackBar(QWidget *host, const QString &text, QColor background = {})
{
    SnackBarHost::of(host).show(SnackBarRequest{text, background, SnackBarRequest::quickDuration});
}

// The stretch between name and value pushes the figure to the far edge of the row. The name and
// value colours are passed as functions rather than as fixed colours.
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
    setTextColor(name, &AppColors::textPrimary);
    line->addWidget(name);
    line->addStretch(1);
    auto *shown = new PlainLabel(value, row);
    shown->setObjectName(QStringLiteral("statValue"));
    setFontStyle(shown, 15, QFont::DemiBold);
    setTextColor(shown, &AppColors::textPrimary);
    line->addWidget(shown);
    return row;
}

// The plain text form of a statistic, or the fallback when the server sent none.
QString statValue(const QJsonObject &data, const QString &key, qint64 fallback)
{
    const QJsonValue value = data.value(key);
    // JSON numbers arrive as doubles. Fifteen significant digits keep a large count in plain form:
    // 1234567 gives "1234567", where the default precision of six would give "1.23457e+06".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    // A string is shown as the server wrote it, even when empty; null, a missing key or another
    // type falls through to the fallback.
    if (value.isString())
        return value.toString();
    return QString::number(fallback);
}

} // namespace

const QList<PostMenuFlow::ReportOption> &PostMenuFlow::reportOptions()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid across the awaits of a caller.
    static const QList<ReportOption> options{
        {QStringLiteral("spam"), QStringLiteral("骚扰信息")},     {QStringLiteral("fake"), QStringLiteral("虚假信息")},
        {QStringLiteral("violence"), QStringLiteral("暴力内容")}, {QStringLiteral("hate"), QStringLiteral("仇恨言论")},
        {QStringLiteral("other"), QStringLiteral("其他")},
    };
    return options;
}

// Post, services and callback are taken by value because a coroutine outlives the call that
// started it: copies live in its frame, while references could dangle after the first await.
QCoro::Task<> PostMenuFlow::showPostActions(QWidget *host, Post post, PostCardServices services,
                                            std::function<void()> onDeleted)
{
    QPointer<QWidget> self(host);
    // Without the service, or with nobody signed in, the post counts as someone else's, and the
    // menu offers report and block.
    const std::optional<qint64> me = services.signedInUserId ? services.signedInUserId(host) : std::nullopt;
    const bool own = me && *me == post.userId;
    QList<PlindorSheetOption<QString>> options{
        {QStringLiteral("assets/icons/flag_outlined.svg"), QStringLiteral("举报帖子"), QStringLiteral("report")},
    };
    // Nobody blocks themselves; the author edits and deletes, as on the post's page.
    if (!own)
        options.append({QStringLiteral("assets/icons/block.svg"), QStringLiteral("屏蔽用户"), QStringLiteral("block")});
    // Editing needs both ownership and an installed editPost, so the branch that calls it below
    // does not test the function again.
    if (own && services.editPost)
        options.append(
            {QStringLiteral("assets/icons/edit_outlined.svg"), QStringLiteral("编辑帖子"), QStringLiteral("edit")});
    if (own)
        options.append({QStringLiteral("assets/icons/delete_outline.svg"), QStringLiteral("删除帖子"),
                        QStringLiteral("delete"), true});
    auto choosing = PlindorBottomSheet::show<QString>(host, options);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // An empty choice means the sheet closed without a pick. The host is tested as well, since the
    // steps below open their own dialogs on it.
    if (!chosen || !self)
        co_return;
    if (*chosen == QStringLiteral("report")) {
        auto step = showReportDialog(self, std::move(post), std::move(services));
        co_await std::move(step);
    } else if (*chosen == QStringLiteral("edit")) {
        // services is not moved in this branch: the function object has to stay alive in this
        // frame while the coroutine it started may still use its captures.
        auto step = services.editPost(self, std::move(post));
        co_await std::move(step);
    } else if (*chosen == QStringLiteral("block")) {
        auto step = showBlockConfirmDialog(self, std::move(post), std::move(services));
        co_await std::move(step);
    } else if (*chosen == QStringLiteral("delete")) {
        // onDeleted goes along to the delete step, which calls it after the server agreed; the
        // other branches drop it.
        auto step = showDeleteConfirmDialog(self, std::move(post), std::move(services), std::move(onDeleted));
        co_await std::move(step);
    }
}

QCoro::Task<> PostMenuFlow::showReportDialog(QWidget *host, Post post, PostCardServices services)
{
    QPointer<QWidget> self(host);
    QList<PlindorSheetOption<QString>> options;
    // The sheet shows the label and yields the reason key, so the text the user reads never
    // reaches the server.
    for (const ReportOption &option : reportOptions())
        options.append({QStringLiteral("assets/icons/flag_outlined.svg"), option.label, option.reason});
    auto choosing = PlindorBottomSheet::show<QString>(host, options, QStringLiteral("选择举报原因"));
    const std::optional<QString> reason = co_await std::move(choosing);
    if (!reason || !self || !services.reportPost)
        co_return;
    // Both the call and the await sit inside the block, since an exception can come from starting
    // the request or from its result.
    try {
        auto reporting = services.reportPost(post.id, *reason);
        const RawApiResponse reply = co_await std::move(reporting);
        if (!self)
            co_return;
        // A refused report shows the text apiFailureMessage() makes of the reply, with a general
        // sentence supplied as its fallback; an exception has no reply and gets a fixed sentence
        // below.
        showSnackBar(self, reply.success ? QStringLiteral("举报已提交")
                                         : apiFailureMessage(reply, QStringLiteral("举报失败，请重试")));
    } catch (const std::exception &) {
        if (self)
            showSnackBar(self, QStringLiteral("举报失败，请稍后重试"));
    }
}

QCoro::Task<> PostMenuFlow::showBlockConfirmDialog(QWidget *host, Post post, PostCardServices services)
{
    QPointer<QWidget> self(host);
    // A post may come without its author; the dialog and the notice then read "@该用户".
    const QString name = post.author ? post.author->username : QStringLiteral("该用户");
    auto asking = ConfirmDialog::ask(
        host, ConfirmOptions{QStringLiteral("屏蔽用户"),
                             QStringLiteral("确定要屏蔽@") + name
                                 + QStringLiteral(" 吗？\n\n屏蔽后你将看不到该用户的动态，对方也不会收到通知。"),
                             QStringLiteral("确认屏蔽"), QStringLiteral("取消"), true});
    const bool confirmed = co_await std::move(asking);
    // Cancelling ends the step before a request is made, as does a missing blockUser.
    if (!confirmed || !self || !services.blockUser)
        co_return;
    // Blocking may remove the host's row; the notice goes to the window's host taken now.
    SnackBarHost *snackBars = &SnackBarHost::of(self);
    // The window's host can go away during the request too, so the raw pointer above is used only
    // after this guard has been tested.
    QPointer<SnackBarHost> snackBarsAlive(snackBars);
    auto blocking = services.blockUser(self, post.userId);
    const BlockActionResult result = co_await std::move(blocking);
    if (!self || !snackBarsAlive)
        co_return;
    // name was copied before the awaits, so the notice names the same user as the question did. A
    // failure without a message of its own falls back to a general one.
    if (result.success)
        snackBars->show(
            SnackBarRequest{QStringLiteral("已屏蔽@") + name, successGreen, SnackBarRequest::quickDuration});
    else
        snackBars->show(SnackBarRequest{result.message.value_or(QStringLiteral("屏蔽失败")), failureRed,
                                        SnackBarRequest::quickDuration});
}

QCoro::Task<> PostMenuFlow::showDeleteConfirmDialog(QWidget *host, Post post, PostCardServices services,
                                                    std::function<void()> onDeleted)
{
    QPointer<QWidget> self(host);
    auto asking = ConfirmDialog::ask(host, ConfirmOptions{QStringLiteral("删除帖子"),
                                                          QStringLiteral("确定要删除这条帖子吗？此操作不可撤销。"),
                                                          QStringLiteral("删除"), QStringLiteral("取消"), true});
    const bool confirmed = co_await std::move(asking);
    // The server is not asked unless the user confirmed, the host is still there and the service
    // is offered.
    if (!confirmed || !self || !services.deletePost)
        co_return;
    try {
        auto deleting = services.deletePost(post.id);
        const RawApiResponse reply = co_await std::move(deleting);
        if (!self)
            co_return;
        // A refusal leaves here before the notifier and onDeleted, so the post stays in the lists
        // that show it.
        if (!reply.success) {
            showSnackBar(self, apiFailureMessage(reply, QStringLiteral("删除失败，请重试")), failureRed);
            co_return;
        }
        // The notifier tells the rest of the client first, then the caller's own callback runs.
        // onDeleted is held in this frame, so it can still be called if a listener removes the
        // host.
        PostInteractionNotifier::instance().notifyPostDeleted(post.id);
        if (onDeleted)
            onDeleted();
        // The notifier and the callback run foreign code that may have taken the host away, so it
        // is tested once more although no await lies between.
        if (self)
            showSnackBar(self, QStringLiteral("帖子已删除"), successGreen);
    } catch (const std::exception &) {
        if (self)
            showSnackBar(self, QStringLiteral("删除失败，请重试"), failureRed);
    }
}

QCoro::Task<> PostMenuFlow::showServerStats(QWidget *host, Post post, PostCardServices services)
{
    // Tested before the first await: without the service nothing is shown, not even the failure
    // notice.
    if (!services.getPostStats)
        co_return;
    QPointer<QWidget> self(host);
    std::optional<QJsonObject> data;
    try {
        auto loading = services.getPostStats(post.id);
        const RawApiResponse reply = co_await std::move(loading);
        if (!self)
            co_return;
        // Only a successful reply whose data is a JSON object counts; other replies leave data
        // empty and end in the same notice as an exception.
        if (reply.success && reply.data && reply.data->isObject())
            data = reply.data->toObject();
    } catch (const std::exception &) {
        // After an exception the code runs on with data empty, so the host has to be tested here
        // as well before the notice below uses it.
        if (!self)
            co_return;
    }
    if (!data) {
        showSnackBar(self, QStringLiteral("获取统计失败"));
        co_return;
    }
    // The post's own counts fill the gaps: a reply of {"likes": 7} for a post with 3 comments
    // shows 0 views, 7 likes and 3 comments.
    auto showing = showStatsSheet(self, statValue(*data, QStringLiteral("views"), 0),
                                  statValue(*data, QStringLiteral("likes"), post.likeCount),
                                  statValue(*data, QStringLiteral("comments"), post.commentCount));
    co_await std::move(showing);
}

QCoro::Task<> PostMenuFlow::showStatsSheet(QWidget *host, QString views, QString likes, QString comments)
{
    // Created without a parent and handed to BottomSheet::open() at the end; title, rows and
    // button are its children and go with it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("postStatsSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(0);
    column->addSpacing(20);
    auto *title = new PlainLabel(QStringLiteral("帖子统计"), content);
    setFontStyle(title, 17, QFont::Bold);
    setTextColor(title, &AppColors::textPrimary);
    column->addWidget(title);
    column->addSpacing(20);
    column->addWidget(statRow(QStringLiteral("assets/icons/eye.svg"), QStringLiteral("浏览量"), views, content));
    column->addSpacing(14);
    column->addWidget(
        statRow(QStringLiteral("assets/icons/heart_outline.svg"), QStringLiteral("点赞数"), likes, content));
    column->addSpacing(14);
    column->addWidget(
        statRow(QStringLiteral("assets/icons/chat_bubble_outline.svg"), QStringLiteral("评论数"), comments, content));
    column->addSpacing(24);
    auto *close = new QPushButton(QStringLiteral("关闭"), content);
    close->setObjectName(QStringLiteral("postStatsClose"));
    close->setFixedHeight(44);
    // The colours are written into the style sheet as text, so the string has to be built anew in
    // this callback when the theme changes.
    followTheme(close, [close] {
        close->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; color: %2; }")
                                 .arg(AppColors::borderLight().name(), AppColors::textPrimary().name()));
    });
    // With content as the context object the connection ends when content is destroyed. The sheet
    // is looked up at the click, because content is not inside one yet.
    QObject::connect(close, &QPushButton::clicked, content, [content] {
        if (BottomSheet *sheet = BottomSheet::of(content))
            sheet->dismiss();
    });
    column->addWidget(close);
    BottomSheetOptions options;
    options.cornerRadius = 20;
    auto showing = BottomSheet::open(host, content, options);
    co_await std::move(showing);
}
