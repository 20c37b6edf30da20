/*
 * Builds four tabs from lists held in memory and turns button presses into server calls. A load
 * fills one list through loadList, which then rewrites the tab titles and has render rebuild that
 * tab from nothing. Actions run the other way: a handler holding an id awaits _requireSuccess or
 * _submitDialog and on success starts a load again, so rows are not edited in place. The lists,
 * their loading flags and the set of join requests being decided are the state that the builders
 * read. As the screen can be destroyed during an await, coroutines that use it afterwards hold a
 * QPointer and test it first.
 */
#include "screens/community/community_manage_screen.h"

#include "config/theme_palette.h"
#include "models/user_display_name.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/forms/toggle_switch.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/popup_menu.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/community/community_announcement_dialog.h"
#include "screens/community/community_ban_dialog.h"
#include "screens/community/community_view_parts.h"
#include "services/api/api_failure_message.h"
#include "services/api/api_response_reader.h"
#include "services/api/communities/community_api_service.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace CommunityViewParts;

namespace {

// Fixed values, unlike the AppColors ones: red marks rejecting, kicking and banning, green marks
// approving, and amber the pin and the owner's star.
const QColor red(0xF4, 0x21, 0x2E);
const QColor green(0x00, 0xBA, 0x7C);
const QColor amber(0xFF, 0xC1, 0x07);

QString userName(const std::optional<User> &user)
{
    return shownUserName(user, QStringLiteral("用户"));
}

QWidget *centredText(const QString &text)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(16, 48, 16, 48);
    column->addWidget(label(text, 14, &AppColors::textSecondary), 0, Qt::AlignHCenter);
    return holder;
}

QWidget *centredSpinner()
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("tabSpinner"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(16, 48, 16, 48);
    column->addWidget(new ProgressRing, 0, Qt::AlignHCenter);
    return holder;
}

// A card with a title, an optional second line and buttons at the right.
struct Card {
    QWidget *widget;
    QHBoxLayout *row;
    QVBoxLayout *texts;
};

// The layouts are handed back open: callers append lines under the heading through texts, put
// buttons after it through row, or insert at index 0 to get left of the text. The stretch of 1 on
// texts takes the spare width and so pushes the buttons to the right edge. The widget has no
// parent until the caller adds it to a column.
Card card(const QString &objectName, const QString &title)
{
    auto *box = new QWidget;
    box->setObjectName(objectName);
    styleCard(box, 12);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *heading = label(title, 15, &AppColors::textPrimary, true);
    heading->setObjectName(QStringLiteral("cardTitle"));
    texts->addWidget(heading);
    row->addLayout(texts, 1);
    return {box, row, texts};
}

QToolButton *cardIcon(const QString &icon, const QColor &tint, const QString &tooltip, const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(36, 36);
    button->setProperty("fixedTint", true);
    setButtonIcon(button, icon, tint, 22);
    return button;
}

// Gets its full width from the column: a widget added to a vertical layout without an alignment is
// stretched across it.
QPushButton *outlinedWide(const QString &text, const QString &icon, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setIcon(
        QIcon(SvgIcon::pixmap(iconPath + icon + QStringLiteral(".svg"), {18, 18}, AppColors::accent(), 2.0)));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 10px; "
                                         "background: transparent; font-weight: 600; }")
                              .arg(AppColors::accent().name(), AppColors::borderDivider().name()));
    return button;
}

} // namespace

CommunityManageScreen::CommunityManageScreen(qint64 communityId, QWidget *parent)
    : QWidget(parent), _communityId(communityId), _api(CommunityApiService::instance()), _tabs(new QTabBar),
      _pages(new QStackedWidget)
{
    // Makes the widget paint its Window palette colour, which the theme callback below sets.
    setAutoFillBackground(true);
    _tabs->setObjectName(QStringLiteral("manageTabs"));
    // The tab index, the page index and the index into _columns all equal int(Tab), in the order
    // requests 0, announcements 1, members 2, bans 3. A new tab has to extend this loop, the enum,
    // the titles, the first render and both switches together.
    for (int i = 0; i < 4; ++i) {
        // The text stays empty here; updateTabTitles writes it with the count once all four tabs
        // exist.
        _tabs->addTab(QString());
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 12, 16, 16);
        column->setSpacing(10);
        _columns.append(column);
        auto *scroller = new QScrollArea;
        scroller->setFrameShape(QFrame::NoFrame);
        // Lets the content widget follow the viewport's size. Otherwise it would keep its own size
        // hint, and cards would not use the full width.
        scroller->setWidgetResizable(true);
        scroller->setWidget(content);
        _pages->addWidget(scroller);
    }
    _tabs->setUsesScrollButtons(true);
    _tabs->setExpanding(false);
    _tabs->setDrawBase(false);
    // Connecting after the loop loses nothing: the first addTab already made tab 0 current, and
    // the stack shows its first page by itself, so both start at 0.
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    // The style sheet holds the colours as plain text, so a theme change can reach the tabs only
    // by building the string again, which is why it is made inside the callback.
    followTheme(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::background());
        setPalette(palette);
        _tabs->setStyleSheet(
            QStringLiteral("QTabBar#manageTabs::tab { height: 40px; padding: 0 14px; border: none; border-bottom: 2px "
                           "solid transparent; color: %1; font-size: 14px; background: transparent; }"
                           "QTabBar#manageTabs::tab:selected { color: %2; border-bottom-color: %3; font-weight: 600; }")
                .arg(AppColors::textSecondary().name(), AppColors::textPrimary().name(), AppColors::accent().name()));
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(QStringLiteral("管理社群")));
    column->addWidget(_tabs);
    column->addWidget(_pages, 1);
    updateTabTitles();
    // The loading flags start out true, so this first pass draws a spinner in each tab before any
    // request has answered.
    for (const Tab tab : {Tab::requests, Tab::announcements, Tab::members, Tab::bans})
        render(tab);
    startDetached(_loadAll(), QStringLiteral("community manage"));
}

// Returns the content widget inside the scroll area, the parent of that tab's rows, and not the
// scroll area that the stack holds.
QWidget *CommunityManageScreen::tabPage(Tab tab) const
{
    return _columns.at(int(tab))->parentWidget();
}

// True only until the first load of that tab has ended, whether it worked or not. Nothing sets a
// flag back to true, so a reload is not reported here and shows no spinner. The return after the
// switch serves values outside the enum.
bool CommunityManageScreen::isLoading(Tab tab) const
{
    switch (tab) {
    case Tab::requests:
        return _requestsLoading;
    case Tab::announcements:
        return _announcementsLoading;
    case Tab::members:
        return _membersLoading;
    case Tab::bans:
        return _bansLoading;
    }
    return false;
}

// Starts the loads without awaiting them, so a slow or failing one holds up none of the others,
// and this task ends before the lists have arrived. With no co_await in the body, co_return is
// what makes it a coroutine.
QCoro::Task<> CommunityManageScreen::_loadAll()
{
    startDetached(_loadRequests(), QStringLiteral("join requests"));
    startDetached(_loadAnnouncements(), QStringLiteral("announcements"));
    startDetached(_loadMembers(), QStringLiteral("members"));
    startDetached(_loadBans(), QStringLiteral("bans"));
    co_return;
}

// Shared path of the four loads. The request and key are taken by value, because a coroutine's
// frame must own what it uses after a suspension. The target and loading pointers lead into the
// screen itself, so they may be touched only after self has been tested. The list is replaced only
// when the answer's data is an object with an array under key. In other cases the old rows stay:
// with 3 members loaded, a failed reload still leaves 3.
template<typename T>
QCoro::Task<> CommunityManageScreen::loadList(QCoro::Task<RawApiResponse> request, QString key, QList<T> *target,
                                              bool *loading, Tab tab)
{
    QPointer<CommunityManageScreen> self(this);
    try {
        const RawApiResponse answer = co_await std::move(request);
        if (self && answer.data && answer.data->isObject()) {
            const QJsonValue list = answer.data->toObject().value(key);
            if (list.isArray())
                *target = ApiResponseReader::recordsFrom<T>(list);
        }
    } catch (...) {
    }
    // Reached after an exception too, because the handler above swallows it. Leaving early there
    // would keep the flag true and the spinner turning for good.
    if (!self)
        co_return;
    *loading = false;
    // Titles are counted from the lists, so this has to come after the assignment above.
    updateTabTitles();
    render(tab);
}

// The list, flag and Tab passed here must belong together, as must the key naming the array in the
// answer. loadList cannot check this; a wrong flag, for example, would leave this tab on its
// spinner. The same holds for the three loads below.
QCoro::Task<> CommunityManageScreen::_loadRequests()
{
    auto loading = loadList(_api.getJoinRequests(_communityId), QStringLiteral("requests"), &_requests,
                            &_requestsLoading, Tab::requests);
    co_await std::move(loading);
}

QCoro::Task<> CommunityManageScreen::_loadAnnouncements()
{
    auto loading = loadList(_api.getAnnouncements(_communityId), QStringLiteral("announcements"), &_announcements,
                            &_announcementsLoading, Tab::announcements);
    co_await std::move(loading);
}

QCoro::Task<> CommunityManageScreen::_loadMembers()
{
    auto loading = loadList(_api.getMembers(_communityId, 100), QStringLiteral("members"), &_members, &_membersLoading,
                            Tab::members);
    co_await std::move(loading);
}

QCoro::Task<> CommunityManageScreen::_loadBans()
{
    auto loading = loadList(_api.getBans(_communityId), QStringLiteral("bans"), &_bans, &_bansLoading, Tab::bans);
    co_await std::move(loading);
}

// Turns a call into a yes or no and reports the failures itself: a refusal goes through
// apiFailureMessage, while an exception, having no answer to read, shows the fallback alone. True
// can also be returned after the screen is gone, so callers must test their own QPointer before
// using the result.
QCoro::Task<bool> CommunityManageScreen::_requireSuccess(QCoro::Task<RawApiResponse> call, QString fallback)
{
    QPointer<CommunityManageScreen> self(this);
    try {
        const RawApiResponse answer = co_await std::move(call);
        if (answer.success)
            co_return true;
        if (self)
            _showFailure(answer, fallback);
    } catch (...) {
        if (self)
            _showPlainFailure(fallback);
    }
    co_return false;
}

void CommunityManageScreen::_showFailure(const RawApiResponse &response, const QString &fallback)
{
    _showPlainFailure(apiFailureMessage(response, fallback));
}

// Looks up the host from this widget, so it may be called only while the screen exists; coroutines
// test self before they get here.
void CommunityManageScreen::_showPlainFailure(const QString &text)
{
    SnackBarHost::of(this).show(SnackBarRequest{text});
}

QCoro::Task<> CommunityManageScreen::_handleApprove(qint64 requestId)
{
    auto deciding = decideRequest(requestId, true);
    co_await std::move(deciding);
}

QCoro::Task<> CommunityManageScreen::_handleReject(qint64 requestId)
{
    auto deciding = decideRequest(requestId, false);
    co_await std::move(deciding);
}

// Handles approving and rejecting alike. While an id is in _requestsInFlight, _buildRequestsTab
// draws both buttons of that card disabled, so one applicant cannot be approved and rejected at
// the same time. Other cards stay usable, since the set is kept per request.
QCoro::Task<> CommunityManageScreen::decideRequest(qint64 requestId, bool approve)
{
    // A second decision for the same id ends here without a call: with 7 in the set, another
    // approve or reject of 7 does nothing, while 8 goes through.
    if (_requestsInFlight.contains(requestId))
        co_return;
    _requestsInFlight.insert(requestId);
    render(Tab::requests);
    QPointer<CommunityManageScreen> self(this);
    auto call = approve ? _api.approveJoin(_communityId, requestId) : _api.rejectJoin(_communityId, requestId);
    auto requiring = _requireSuccess(std::move(call));
    const bool accepted = co_await std::move(requiring);
    // The set and the lists are members, so nothing below may run once the screen has been
    // destroyed during the wait.
    if (!self)
        co_return;
    if (accepted)
        startDetached(_loadRequests(), QStringLiteral("join requests"));
    // An approved applicant is a member now: the members tab must show them.
    if (accepted && approve)
        startDetached(_loadMembers(), QStringLiteral("members"));
    // Runs after a refusal as well, so the card's buttons come back and the decision can be tried
    // again.
    _requestsInFlight.remove(requestId);
    render(Tab::requests);
}

QCoro::Task<> CommunityManageScreen::_handleDeleteAnnouncement(qint64 announcementId)
{
    QPointer<CommunityManageScreen> self(this);
    auto requiring =
        _requireSuccess(_api.deleteAnnouncement(_communityId, announcementId), QStringLiteral("删除失败，请重试"));
    const bool accepted = co_await std::move(requiring);
    if (accepted && self)
        startDetached(_loadAnnouncements(), QStringLiteral("announcements"));
}

// The row's role text and menu change only when the members have been loaded again, so after a
// refusal they still show the role the server last reported.
QCoro::Task<> CommunityManageScreen::_handleSetRole(qint64 userId, QString role)
{
    QPointer<CommunityManageScreen> self(this);
    auto requiring = _requireSuccess(_api.setRole(_communityId, userId, role));
    const bool accepted = co_await std::move(requiring);
    if (accepted && self)
        startDetached(_loadMembers(), QStringLiteral("members"));
}

// Waits twice, for the answer to the question and then for the server, and the screen can
// disappear during either, hence the two tests of self. The name serves only the question; the
// call uses the id.
QCoro::Task<> CommunityManageScreen::_handleKick(qint64 userId, QString name)
{
    QPointer<CommunityManageScreen> self(this);
    auto asking =
        ConfirmDialog::ask(this, {.title = QStringLiteral("踢出成员"),
                                  .message = QStringLiteral("确定要将 ") + name + QStringLiteral(" 踢出社群吗？"),
                                  .confirmText = QStringLiteral("踢出"),
                                  .cancelText = QStringLiteral("取消"),
                                  .destructive = true});
    const bool confirmed = co_await std::move(asking);
    // Has to come before _api is used: it is reached through this, which is valid only if the
    // screen still exists.
    if (!confirmed || !self)
        co_return;
    auto requiring = _requireSuccess(_api.kick(_communityId, userId));
    const bool accepted = co_await std::move(requiring);
    if (accepted && self)
        startDetached(_loadMembers(), QStringLiteral("members"));
}

QCoro::Task<> CommunityManageScreen::_handleUnban(qint64 userId)
{
    QPointer<CommunityManageScreen> self(this);
    auto requiring = _requireSuccess(_api.unbanUser(_communityId, userId), QStringLiteral("解封失败，请重试"));
    const bool accepted = co_await std::move(requiring);
    if (accepted && self)
        startDetached(_loadBans(), QStringLiteral("bans"));
}

// open() returns at once, so the dialog outlives this function and frees itself through
// WA_DeleteOnClose. The connection uses the dialog as its context object and ends with it, which
// keeps the raw dialog pointer in the lambda valid whenever the lambda runs.
void CommunityManageScreen::_showCreateAnnouncementDialog()
{
    auto *dialog = new CommunityAnnouncementDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CommunityManageScreen> self(this);
    connect(dialog, &CommunityAnnouncementDialog::publishRequested, dialog, [self, dialog] {
        // A title made only of spaces trims to an empty one; nothing is sent then and the dialog
        // stays open. The content has no such test and may be empty.
        const QString title = dialog->titleField()->text().trimmed();
        if (!self || title.isEmpty())
            return;
        startDetached(self->_submitDialog(dialog, dialog->publishButton(),
                                          self->_api.createAnnouncement(self->_communityId, title,
                                                                        dialog->contentField()->toPlainText().trimmed(),
                                                                        dialog->pinSwitch()->isChecked()),
                                          QStringLiteral("发布失败，请重试"),
                                          &CommunityManageScreen::_loadAnnouncements),
                      QStringLiteral("announcement"));
    });
    dialog->open();
}

// The id argument only fills in the field. What gets sent is read back from the field on pressing
// the button, so a changed id counts, and the dialog opened without an id works the same way.
void CommunityManageScreen::_showBanDialog(std::optional<qint64> userId)
{
    auto *dialog = new CommunityBanDialog(this);
    if (userId)
        dialog->userIdField()->setText(QString::number(*userId));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CommunityManageScreen> self(this);
    connect(dialog, &CommunityBanDialog::banRequested, dialog, [self, dialog] {
        bool isNumber = false;
        // isNumber is what tells a real 0 from a failed parse, which also yields 0. In base 10, "
        // 42 " gives 42 after trimming, while "42a", an empty field or a number too large for
        // qint64 clears the flag and sends nothing.
        const qint64 userId = dialog->userIdField()->text().trimmed().toLongLong(&isNumber, 10);
        if (!self || !isNumber)
            return;
        startDetached(
            self->_submitDialog(dialog, dialog->banButton(),
                                self->_api.banUser(self->_communityId, userId, dialog->reasonField()->text().trimmed()),
                                QStringLiteral("拉黑失败，请重试"), &CommunityManageScreen::_loadBans),
            QStringLiteral("ban"));
    });
    dialog->open();
}

// The form and button come as QPointers because the dialog can be closed and deleted while the
// request runs. The member pointer reload picks the list to fetch again: announcements after
// publishing, bans after a ban.
QCoro::Task<> CommunityManageScreen::_submitDialog(QPointer<QDialog> form, QPointer<QAbstractButton> submit,
                                                   QCoro::Task<RawApiResponse> call, QString fallback,
                                                   QCoro::Task<> (CommunityManageScreen::*reload)())
{
    // Presses while the request runs (the second half of a double click) send nothing.
    submit->setEnabled(false);
    QPointer<CommunityManageScreen> self(this);
    // Stays empty if the await throws, which lets the code below tell a call without an answer
    // from one the server refused.
    std::optional<RawApiResponse> answer;
    try {
        answer = co_await std::move(call);
    } catch (...) {
    }
    // The button is tested by itself, before the screen and the form, so it is enabled again
    // whenever it still exists, ready for another try after a failure.
    if (submit)
        submit->setEnabled(true);
    if (!self || !form)
        co_return;
    if (!answer)
        _showPlainFailure(fallback);
    else if (!answer->success)
        _showFailure(*answer, fallback);
    else {
        // Only success closes the dialog; on the two failure paths it stays open with what was
        // typed.
        form->accept();
        startDetached((this->*reload)(), QStringLiteral("manage reload"));
    }
}

QString CommunityManageScreen::_formatTime(const std::optional<QDateTime> &time)
{
    if (!time)
        return {};
    // Only the minute is padded, to width 2 in base 10 with '0': 12 November at 0:07 gives "11/12
    // 0:07". Month, day and hour keep their natural width.
    return QStringLiteral("%1/%2 %3:%4")
        .arg(time->date().month())
        .arg(time->date().day())
        .arg(time->time().hour())
        .arg(time->time().minute(), 2, 10, QLatin1Char('0'));
}

// Rewrites all four titles whichever list changed, using literal indexes that follow the order of
// Tab. Before the first answer the lists are empty, so each title shows (0).
void CommunityManageScreen::updateTabTitles()
{
    _tabs->setTabText(0, QStringLiteral("待审核 (%1)").arg(_requests.size()));
    _tabs->setTabText(1, QStringLiteral("公告 (%1)").arg(_announcements.size()));
    _tabs->setTabText(2, QStringLiteral("成员 (%1)").arg(_members.size()));
    _tabs->setTabText(3, QStringLiteral("黑名单 (%1)").arg(_bans.size()));
}

// Rebuilds the tab from the current lists and flags, so state must be changed before the call. Row
// widgets live only until the next render, which is why the handlers below capture copied ids and
// not references into the lists.
void CommunityManageScreen::render(Tab tab)
{
    QVBoxLayout *column = _columns.at(int(tab));
    // takeAt hands over the layout item, and deleting an item does not delete its widget, so both
    // are deleted. The stretch at the end has no widget; its null pointer makes the first delete
    // do nothing.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    switch (tab) {
    case Tab::requests:
        _buildRequestsTab(column);
        break;
    case Tab::announcements:
        _buildAnnouncementsTab(column);
        break;
    case Tab::members:
        _buildMembersTab(column);
        break;
    case Tab::bans:
        _buildBansTab(column);
        break;
    }
    // Takes up the spare height so that a few rows stay at the top instead of spreading over the
    // page. It is added anew each time because the loop above removed it.
    column->addStretch();
}

void CommunityManageScreen::_buildRequestsTab(QVBoxLayout *column)
{
    // Tested before the empty case: the list is empty during the first load too, and would
    // otherwise be announced as having no requests.
    if (_requestsLoading) {
        column->addWidget(centredSpinner());
        return;
    }
    if (_requests.isEmpty()) {
        column->addWidget(centredText(QStringLiteral("暂无待审核申请")));
        return;
    }
    for (const CommunityJoinRequest &request : std::as_const(_requests)) {
        Card shown = card(QStringLiteral("requestCard"), userName(request.user));
        if (request.message && !request.message->isEmpty()) {
            auto *message = label(*request.message, 13, &AppColors::textPrimary);
            message->setWordWrap(true);
            // Caps the message at two lines of text plus 2 pixels, so one long message cannot
            // stretch the card: with a line spacing of 17 the limit is 36.
            message->setMaximumHeight(message->fontMetrics().lineSpacing() * 2 + 2);
            shown.texts->addWidget(message);
        }
        shown.texts->addWidget(
            label(QStringLiteral("申请时间: ") + _formatTime(request.createdAt), 12, &AppColors::textTertiary));
        // Read once while the card is built, so a change to the set shows only after another
        // render of this tab.
        const bool busy = _requestsInFlight.contains(request.id);
        const qint64 id = request.id;
        auto *reject = cardIcon(QStringLiteral("close"), red, QStringLiteral("拒绝"), QStringLiteral("rejectButton"));
        auto *approve =
            cardIcon(QStringLiteral("check"), green, QStringLiteral("通过"), QStringLiteral("approveButton"));
        reject->setEnabled(!busy);
        approve->setEnabled(!busy);
        connect(reject, &QToolButton::clicked, this,
                [this, id] { startDetached(_handleReject(id), QStringLiteral("join reject")); });
        connect(approve, &QToolButton::clicked, this,
                [this, id] { startDetached(_handleApprove(id), QStringLiteral("join approve")); });
        shown.row->addWidget(reject);
        shown.row->addWidget(approve);
        column->addWidget(shown.widget);
    }
}

void CommunityManageScreen::_buildAnnouncementsTab(QVBoxLayout *column)
{
    // Added before the loading test, so an announcement can be written while the list is still on
    // its way.
    auto *create =
        outlinedWide(QStringLiteral("发布公告"), QStringLiteral("add"), QStringLiteral("createAnnouncement"));
    connect(create, &QPushButton::clicked, this, &CommunityManageScreen::_showCreateAnnouncementDialog);
    column->addWidget(create);
    if (_announcementsLoading) {
        column->addWidget(centredSpinner());
        return;
    }
    if (_announcements.isEmpty()) {
        column->addWidget(centredText(QStringLiteral("暂无公告")));
        return;
    }
    for (const CommunityAnnouncement &announcement : std::as_const(_announcements)) {
        Card shown = card(QStringLiteral("announcementCard"), announcement.title);
        if (announcement.isPinned) {
            auto *pin = new SvgIconView(iconPath + QStringLiteral("push_pin.svg"), {18, 18}, amber);
            pin->setObjectName(QStringLiteral("pinIcon"));
            // Index 0 places the pin left of the texts; the top alignment keeps it beside the
            // title when the card grows taller.
            shown.row->insertWidget(0, pin, 0, Qt::AlignTop);
        }
        if (announcement.content && !announcement.content->isEmpty()) {
            auto *content = label(*announcement.content, 13, &AppColors::textPrimary);
            content->setWordWrap(true);
            content->setMaximumHeight(content->fontMetrics().lineSpacing() * 2 + 2);
            shown.texts->addWidget(content);
        }
        // Without an author the whole line is left out, rather than crediting a placeholder name.
        if (announcement.author)
            shown.texts->addWidget(
                label(QStringLiteral("由 ") + userName(announcement.author) + QStringLiteral(" 发布"), 12,
                      &AppColors::textTertiary));
        const qint64 id = announcement.id;
        auto *remove = cardIcon(QStringLiteral("delete_outline"), AppColors::textSecondary(), QStringLiteral("删除"),
                                QStringLiteral("deleteButton"));
        connect(remove, &QToolButton::clicked, this,
                [this, id] { startDetached(_handleDeleteAnnouncement(id), QStringLiteral("announcement delete")); });
        shown.row->addWidget(remove, 0, Qt::AlignTop);
        column->addWidget(shown.widget);
    }
}

void CommunityManageScreen::_buildMembersTab(QVBoxLayout *column)
{
    if (_membersLoading) {
        column->addWidget(centredSpinner());
        return;
    }
    // Replaces the spacing of 10 from the constructor, as member rows carry their own padding of 6
    // above and below. Each tab has its own column, so the others keep theirs.
    column->setSpacing(2);
    for (const CommunityMember &member : std::as_const(_members)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("memberRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(12);
        auto *avatar = new AvatarView(20);
        // The avatar gets the bare username, not the text from userName: with an empty name the
        // initials are switched off, so the fallback word in the label is never turned into
        // initials.
        const QString name = member.user ? member.user->username : QString();
        avatar->setInitialsShown(name.isEmpty() ? AvatarView::InitialsShown::Never : AvatarView::InitialsShown::Always);
        avatar->setName(name);
        if (member.user && member.user->avatarUrl)
            avatar->setUrl(QUrl(*member.user->avatarUrl));
        line->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(userName(member.user), 15, &AppColors::textPrimary));
        auto *role = label(roleLabel(member.role), 12, &AppColors::textSecondary);
        role->setObjectName(QStringLiteral("memberRole"));
        texts->addWidget(role);
        line->addLayout(texts, 1);
        // The owner gets a star and no menu, so role changes, kicking and banning are not offered
        // for that row. An administrator's menu has revoke and ban, without kick; a plain member's
        // has promote, kick and ban.
        if (member.isOwner()) {
            auto *star = new SvgIconView(iconPath + QStringLiteral("star.svg"), {20, 20}, amber);
            star->setObjectName(QStringLiteral("ownerStar"));
            line->addWidget(star);
        } else {
            auto *more = cardIcon(QStringLiteral("more_vert"), AppColors::textSecondary(), QStringLiteral("更多"),
                                  QStringLiteral("memberMenuButton"));
            // As a child of the button, the menu is deleted along with it at the next render.
            auto *menu = new QMenu(more);
            const qint64 userId = member.userId;
            if (member.isAdmin()) {
                QAction *revoke = menu->addAction(QStringLiteral("撤销管理员"));
                revoke->setData(QStringLiteral("remove_admin"));
                connect(revoke, &QAction::triggered, this, [this, userId] {
                    startDetached(_handleSetRole(userId, QStringLiteral("member")), QStringLiteral("member role"));
                });
            } else {
                QAction *promote = menu->addAction(QStringLiteral("设为管理员"));
                promote->setData(QStringLiteral("set_admin"));
                connect(promote, &QAction::triggered, this, [this, userId] {
                    startDetached(_handleSetRole(userId, QStringLiteral("admin")), QStringLiteral("member role"));
                });
                QAction *kick = menu->addAction(
                    QIcon(SvgIcon::pixmap(iconPath + QStringLiteral("person_remove.svg"), {18, 18}, red, 2.0)),
                    QStringLiteral("踢出"));
                kick->setData(QStringLiteral("kick"));
                // Copies the name as displayed, so the question still has it after the list has
                // been replaced.
                connect(kick, &QAction::triggered, this, [this, userId, shown = userName(member.user)] {
                    startDetached(_handleKick(userId, shown), QStringLiteral("member kick"));
                });
            }
            QAction *ban =
                menu->addAction(QIcon(SvgIcon::pixmap(iconPath + QStringLiteral("block.svg"), {18, 18}, red, 2.0)),
                                QStringLiteral("拉黑"));
            ban->setData(QStringLiteral("ban"));
            connect(ban, &QAction::triggered, this, [this, userId] { _showBanDialog(userId); });
            // Opened by hand: a menu set on the button would draw an arrow beside its dots.
            const auto dots = [more] { return QRect(more->mapToGlobal(QPoint()), more->size()); };
            // dots() is evaluated at the click and not while building, since scrolling moves the
            // button and a stored rectangle would open the menu in the wrong place.
            connect(more, &QToolButton::clicked, menu, [menu, dots] { popupNextTo(menu, dots()); });
            line->addWidget(more);
            // The row opens the same menu as the button, at the origin that takeOrigin yields, or
            // beside the dots when there is none.
            PointerMenus::bind(
                row, [row, menu, dots] { popupNextTo(menu, PointerMenus::takeOrigin(row).value_or(dots())); });
        }
        column->addWidget(row);
    }
}

void CommunityManageScreen::_buildBansTab(QVBoxLayout *column)
{
    if (_bansLoading) {
        column->addWidget(centredSpinner());
        return;
    }
    // Comes after the loading test, so this button appears together with the list, and before the
    // empty test, so a user can be banned while the list has no entries.
    auto *ban = outlinedWide(QStringLiteral("拉黑用户"), QStringLiteral("block"), QStringLiteral("banUser"));
    connect(ban, &QPushButton::clicked, this, [this] { _showBanDialog(); });
    column->addWidget(ban);
    if (_bans.isEmpty()) {
        column->addWidget(centredText(QStringLiteral("暂无黑名单")));
        return;
    }
    for (const CommunityBan &entry : std::as_const(_bans)) {
        Card shown = card(QStringLiteral("banCard"), userName(entry.user));
        // A missing reason and an empty one are treated alike, so the second line is present on
        // each card.
        shown.texts->addWidget(
            label(entry.reason && !entry.reason->isEmpty() ? *entry.reason : QStringLiteral("无原因"), 12,
                  &AppColors::textSecondary));
        // Lifting a ban is keyed by the banned user's id, so that is what the handler copies.
        const qint64 userId = entry.userId;
        auto *unban = cardIcon(QStringLiteral("lock_open"), AppColors::accent(), QStringLiteral("解封"),
                               QStringLiteral("unbanButton"));
        connect(unban, &QToolButton::clicked, this,
                [this, userId] { startDetached(_handleUnban(userId), QStringLiteral("unban")); });
        shown.row->addWidget(unban);
        column->addWidget(shown.widget);
    }
}
