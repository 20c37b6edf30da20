/*
 * Fetches a list of friends and swaps the page body between a skeleton, an error view, an empty
 * view and the list. A load that ends while the screen still exists writes _friends or _error,
 * clears _isLoading and calls _buildBody, which picks the view from those three fields. The
 * adapter reads _friends through callbacks, so a row holds no more than its index for the tap, and
 * openProfile looks the user up again.
 */
#include "screens/friends/friends_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/lists/callback_list_adapter.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "services/api/api_failure_message.h"
#include "services/api/api_response.h"
#include "services/api/social/friend_service.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/friend_skeleton.h"
#include "widgets/states/list_page_body.h"
#include "widgets/user_list_row.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The friends of an answer: a list of user maps, or a map holding it under
// "friends" (absent: none). Throws on any other shape.
QList<User> readFriends(const QJsonValue &data)
{
    // A map without the key yields an undefined value here, which the test below turns into an
    // empty list; a bare array is used as it is.
    const QJsonValue list = data.isArray() ? data : apiDataAs<QJsonObject>(data).value(QLatin1String("friends"));
    QList<User> friends;
    if (list.isUndefined() || list.isNull())
        return friends;
    for (const QJsonValue &entry : apiDataAs<QJsonArray>(list))
        friends.append(User::fromJson(apiDataAs<QJsonObject>(entry)));
    return friends;
}

} // namespace

FriendsScreen::FriendsScreen(QString title, QWidget *parent)
    : QWidget(parent), _title(std::move(title)), _body(new ListPageBody)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(_title));
    column->addWidget(_body, 1);
    _adapter = std::make_unique<CallbackListAdapter>([this] { return int(_friends.size()); },
                                                     [this] {
        auto *row = new UserListRow(24);
        row->trailing()->addWidget(
            new SvgIconView(QStringLiteral("assets/icons/more_vert.svg"), QSize(20, 20), &AppColors::textTertiary), 0,
            Qt::AlignVCenter);
        // The index is read from the row when it is tapped, not captured here, because bindRow may
        // give the same row widget another index later.
        connect(row, &UserListRow::tapped, this, [this, row] { openProfile(row->property("index").toInt()); });
        return row;
    },
                                                     [this](QWidget *row, int index) { bindRow(row, index); });
    _buildBody();
}

FriendsScreen::~FriendsScreen()
{
    delete _body; // the list goes before the adapter it reads from
}

QString FriendsScreen::bodyKind() const
{
    return _body->kind();
}

QWidget *FriendsScreen::body() const
{
    return _body->current();
}

LazyListView *FriendsScreen::list() const
{
    return _body->list();
}

void FriendsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // exchange returns the old flag, so the first show starts the load and later shows stop here,
    // which keeps the loaded list when the user comes back to the page.
    if (std::exchange(_started, true))
        return;
    startDetached(_loadFriends(), QStringLiteral("friends load"));
}

QCoro::Task<> FriendsScreen::_loadFriends()
{
    // The page may be closed while the request runs, so members are touched after the wait only
    // once this pointer has been checked.
    QPointer<FriendsScreen> self(this);
    std::optional<RawApiResponse> answer;
    std::optional<QList<User>> loaded;
    try {
        auto request = FriendService::instance().getFriends();
        answer = co_await std::move(request);
        if (answer->success)
            loaded = readFriends(answer->data.value_or(QJsonValue()));
    } catch (...) {
        // Reached when the request throws and also when readFriends rejects the data of a
        // successful answer. Both leave loaded empty and end in the general network message below;
        // an answer with success false does not throw here and gets a message made from the
        // answer.
        answer.reset();
    }
    if (!self)
        co_return;
    _isLoading = false;
    if (loaded) {
        _friends = std::move(*loaded);
        _error.reset();
    } else if (answer && !answer->success) {
        _error = apiFailureMessage(*answer, QStringLiteral("加载失败"));
    } else {
        _error = QStringLiteral("网络错误，请稍后重试");
    }
    _buildBody();
}

void FriendsScreen::_buildBody()
{
    // The order of the tests is the priority of the views. A retry leaves the old _error in place
    // and still shows the skeleton, because loading is tested first; an error in turn hides
    // friends loaded earlier.
    if (_isLoading) {
        if (_body->kind() != QLatin1String("skeleton"))
            _body->show(new FriendSkeleton, QStringLiteral("skeleton"));
        return;
    }
    if (_error) {
        QPointer<FriendsScreen> self(this);
        _body->show(new ErrorStateWidget(
                        *_error,
                        [self] {
            if (!self)
                return;
            self->_isLoading = true;
            self->_buildBody();
            startDetached(self->_loadFriends(), QStringLiteral("friends retry"));
                        }),
                    QStringLiteral("error"));
        return;
    }
    if (_friends.isEmpty()) {
        _body->show(new EmptyStateWidget(QStringLiteral("assets/icons/people_outlined.svg"), QStringLiteral("暂无好友"),
                                         QStringLiteral("添加好友后他们会显示在这里")),
                    QStringLiteral("empty"));
        return;
    }
    QPointer<FriendsScreen> self(this);
    // A pull does not set _isLoading, so the list stays on show until the new answer arrives and
    // _buildBody runs again.
    _body->showList(_adapter.get(), 72, [self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto loading = self->_loadFriends();
        co_await std::move(loading);
    });
}

void FriendsScreen::bindRow(QWidget *widget, int index)
{
    auto *row = static_cast<UserListRow *>(widget);
    const User &user = _friends.at(index);
    row->setProperty("index", index);
    // An empty display name counts as missing, so the row falls back to the username; an empty bio
    // is likewise passed on as no bio.
    const QString name = user.displayName && !user.displayName->isEmpty() ? *user.displayName : user.username;
    std::optional<QString> bio;
    if (user.bio && !user.bio->isEmpty())
        bio = user.bio;
    // The last argument is true for each row that has another below it: with 3 friends, rows 0 and
    // 1 pass true and row 2 passes false.
    row->bind(user, name, QStringLiteral("@") + user.username, bio, index + 1 < _friends.size());
}

void FriendsScreen::openProfile(int index)
{
    // The index comes from a row property and may be older than the list, which a reload can have
    // made shorter.
    if (index < 0 || index >= _friends.size())
        return;
    const User user = _friends.at(index);
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushNamed(QStringLiteral("/profile/") + QString::number(user.id), QVariant::fromValue(user));
}
