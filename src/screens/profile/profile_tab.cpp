/*
 * Shows the signed-in user's profile as one lazy list, fed by the _rows adapter, with a second tab
 * bar laid over it once the header has scrolled away. Until attachTo receives the container there
 * is no notifier and no user, and the tab shows its signed-out text. From then on, changes of the
 * profile state, the session or the selected tab all go through showState, which refreshes or
 * rebuilds the rows. Picture changes run in changePicture as a coroutine that may outlive the tab,
 * so it checks a guarded pointer after each wait.
 */
#include "screens/profile/profile_tab.h"

#include "config/theme_palette.h"
#include "models/user.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/container_attachment.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/layout/responsive_layout.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/open_page.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/auth/auth_notifier.h"
#include "providers/auth/auth_provider.h"
#include "providers/profile/new_post_flag.h"
#include "providers/profile/profile_tab_notifier.h"
#include "screens/friends/friends_screen.h"
#include "screens/home/home_bar_scroll.h"
#include "screens/profile/own_profile_header.h"
#include "services/api/api_failure_message.h"
#include "services/api/upload_service.h"
#include "services/realtime/websocket_service.h"
#include "utils/image_utils.h"
#include "utils/picker_error_utils.h"
#include "widgets/media/gallery_image_viewer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("ProfileTab");
const QColor tabSuccessGreen = QColor::fromRgba(0xFF4CAF50);
const QColor tabFailureRed = QColor::fromRgba(0xFFF44336);
const QString changeFailedText = QStringLiteral("操作失败，请重试");

// A cropped picture written for its upload; the file goes when the upload has ended.
struct TemporaryPicture {
    // Stays empty until a cropped file has been written, so uploading the picked file itself never
    // deletes it.
    QString path;
    ~TemporaryPicture()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

} // namespace

NewPostFlag &ProfileTab::newPostNotifier()
{
    // One flag for the whole process, created on first use, so code that publishes a post can
    // raise it without knowing any tab.
    static NewPostFlag flag;
    return flag;
}

ProfileTab::ProfileTab(QWidget *parent, std::shared_ptr<ImagePicker> picker,
                       std::shared_ptr<ProfilePictureCropper> cropper, PostCardServices services,
                       ChatMessageChannel *channel)
    : QWidget(parent), _picker(picker ? std::move(picker) : ImagePicker::fileDialog()),
      _cropper(cropper ? std::move(cropper) : ProfilePictureCropper::cropSheet()), _services(services),
      _channel(channel ? *channel : WebSocketService::instance()),
      _rows(ProfileTabRows::Actions{[this] {
    auto *header = new OwnProfileHeader(_channel);
    // The handlers look up the user at the time of the tap instead of capturing one, so a newly
    // uploaded picture opens under its present address.
    connect(header, &OwnProfileHeader::coverPressed, this, [this] {
        if (const std::optional<User> user = signedInUser())
            _viewFullImage(user->coverPhotoUrl);
    });
    connect(header, &OwnProfileHeader::avatarPressed, this, [this] {
        if (const std::optional<User> user = signedInUser())
            _viewFullImage(user->avatarUrl);
    });
    connect(header, &OwnProfileHeader::coverEditPressed, this,
            [this] { startDetached(_changeCoverPhoto(), QStringLiteral("change cover")); });
    connect(header, &OwnProfileHeader::avatarEditPressed, this,
            [this] { startDetached(_changeAvatar(), QStringLiteral("change avatar")); });
    connect(header, &OwnProfileHeader::friendsPressed, this, &ProfileTab::_navigateToFriends);
    connect(header, &OwnProfileHeader::statsRetryPressed, this, [this] {
        if (_notifier)
            startDetached(_notifier->retryStats(), QStringLiteral("profile stats"));
    });
    connect(header, &OwnProfileHeader::identityManagePressed, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            startDetached(
                [](QCoro::Task<QVariant> pushing) -> QCoro::Task<> {
                    // Waits for the pushed page and drops its result, which turns the task into
                    // the plain one startDetached is given. The task comes in as a parameter
                    // because parameters live in the coroutine's frame, while captures would die
                    // with this temporary lambda.
                    co_await std::move(pushing);
                }(navigator->pushNamed(QStringLiteral("/identity-center"))),
                QStringLiteral("identity center"));
    });
    _header = header;
    return static_cast<QWidget *>(header);
                                    },
                                    [this](QWidget *row) { showHeader(row); }, [this] { return buildTabBar(false); },
                                    [this](QWidget *row) {
    auto *tabs = static_cast<QTabBar *>(row);
    // Without the blocker, syncing the row to the current tab would report a tab change in the
    // middle of filling the list.
    const QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(int(_rows.tab()));
      },
            PostRowActions{[this](const Post &post) { _openPostDetail(post); },
                           [this](const Post &post) {
    if (_notifier)
        startDetached(_notifier->_togglePostLike(post), QStringLiteral("profile like"));
                           },
                           [this](const Post &post) {
    if (_notifier)
        _notifier->_deletePost(post);
            },
            {}},
      PostRowActions{[this](const Post &post) { _openPostDetail(post); },
                     [this](const Post &post) {
    // This second set of actions has no delete callback, unlike the one before it.
    if (_notifier)
        startDetached(_notifier->_togglePostLike(post), QStringLiteral("profile like"));
                     },
                     {},
                     {}},
    [this](const Post &post) { _openPostDetail(post); },
    [this](Tab tab) {
    if (!_notifier)
        return;
    // Posts and the photo wall share one retry, that of the user's own posts; only the likes tab
    // has a separate one.
    startDetached(tab == Tab::likes ? _notifier->retryLikedPosts() : _notifier->retryUserPosts(),
                  QStringLiteral("profile retry"));
    }}, services)
{
    setObjectName(QStringLiteral("profileTab"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _signedOut = new PlainLabel(QStringLiteral("请先登录"));
    _signedOut->setAlignment(Qt::AlignCenter);
    column->addWidget(_signedOut, 1);
    _list = new LazyListView;
    _list->setMaxContentWidth(ResponsiveLayout::timelineMaxWidth);
    _list->setObjectName(QStringLiteral("profileList"));
    _list->setEstimatedRowHeight(360);
    _list->setAdapter(&_rows);
    // The guarded pointer lets a refresh asked of a destroyed tab end at once, as does one before
    // the container is known.
    _list->setRefreshHandler([self = QPointer<ProfileTab>(this)]() -> QCoro::Task<> {
        if (!self || !self->_notifier)
            co_return;
        auto refreshing = self->_notifier->_onRefresh();
        co_await std::move(refreshing);
    });
    column->addWidget(_list, 1);
    // This bar is a child of the tab but not part of the column, so placePinnedTabs alone decides
    // where and when it shows.
    _pinnedTabs = static_cast<QTabBar *>(buildTabBar(true));
    _pinnedTabs->setParent(this);
    _pinnedTabs->hide();
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        placePinnedTabs();
        if (_container)
            handleHomeTabScroll(this, ScrollUpdate{double(value), double(value - _lastScroll)}, *_container);
        // Updated last, because the step passed on above is measured from the previous position:
        // going from 100 to 130 reports 130 and a step of 30.
        _lastScroll = value;
    });
    connect(&newPostNotifier(), &NewPostFlag::changed, this, &ProfileTab::_onNewPost);
    followTheme(this, [this] {
        QPalette shown = palette();
        shown.setColor(QPalette::Window, AppColors::background());
        setPalette(shown);
        _pinnedTabs->setAutoFillBackground(true);
        _pinnedTabs->setPalette(shown);
        setTextColor(_signedOut, &AppColors::textSecondary);
    });
    // No container is known yet, so this first call settles on the signed-out text.
    showState();
    attachWhenContainerReached(this, [this](ProviderContainer &container) { attachTo(container); });
}

ProfileTab::~ProfileTab()
{
    // Dropping the adapter moves the scroll bar; the container may already be gone.
    disconnect(_list->verticalScrollBar(), nullptr, this, nullptr);
    // _rows is a member and is destroyed before the child widgets, so the list must let go of it
    // here.
    _list->setAdapter(nullptr);
    if (_notifier)
        _notifier->dispose();
}

bool ProfileTab::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The pinned bar is outside the layout, so a resize has to place it again by hand.
    if (event->type() == QEvent::Resize)
        placePinnedTabs();
    return handled;
}

void ProfileTab::attachTo(ProviderContainer &container)
{
    _container = &container;
    _notifier = std::make_unique<ProfileTabNotifier>(container);
    // Both connections and the session listener are in place before loading starts, so no result
    // or failure of the first load is missed.
    connect(_notifier.get(), &StateNotifierBase::stateChanged, this, &ProfileTab::showState);
    connect(_notifier.get(), &ProfileTabNotifier::failureMessage, this,
            [this](const QString &text) { showSnackBar(text, tabFailureRed, true); });
    _userSubscription = container.listen(authProvider, [this](const AuthState &) { showState(); });
    startDetached(_notifier->_loadInitialProfileData(), QStringLiteral("profile tab"));
    // The user may have been signed in all along, in which case the listener has no change to
    // report and the list would stay hidden.
    showState();
}

std::optional<User> ProfileTab::signedInUser() const
{
    // Before the container is attached the answer is the same as for a signed-out user, so callers
    // need only one check.
    if (!_container)
        return std::nullopt;
    const AuthState auth = _container->read(authProvider);
    return auth.user ? std::optional<User>(*auth.user) : std::nullopt;
}

void ProfileTab::showState()
{
    const bool signedIn = signedInUser().has_value();
    _signedOut->setVisible(!signedIn);
    _list->setVisible(signedIn);
    if (_notifier)
        _rows.setState(_notifier->state());
    QList<int> kinds;
    // Rows count only while someone is signed in, whatever the notifier's state still holds.
    const int count = signedIn ? _rows.count() : 0;
    for (int i = 0; i < count; ++i)
        kinds.append(_rows.kindOf(i));
    // Compares the kinds of the rows, not their content. A like on one of three posts leaves the
    // kinds equal, so the rows are refilled in place; a fourth post makes the list longer and
    // forces a reset. An empty list is reset as well.
    if (kinds == _shownKinds && count > 0) {
        _list->notifyChanged(0, count);
    } else {
        _shownKinds = kinds;
        _list->reset();
    }
    placePinnedTabs();
}

void ProfileTab::showHeader(QWidget *row)
{
    const std::optional<User> user = signedInUser();
    if (!user)
        return;
    const ProfileTabState &state = _rows.state();
    // The cast relies on the header builder in the constructor creating an OwnProfileHeader for
    // this row. The local bytes are passed only while a local cover path is set, otherwise the
    // header shows the stored cover.
    static_cast<OwnProfileHeader *>(row)->present(
        *user, OwnProfileHeader::View{state.friendCount, state.likeCount, state.statsLoading, state.profileError,
                                      _localCoverPath ? _localCoverBytes : std::nullopt, _coverUploading});
}

QWidget *ProfileTab::buildTabBar(bool pinned)
{
    auto *tabs = new QTabBar;
    tabs->setObjectName(pinned ? QStringLiteral("profilePinnedTabs") : QStringLiteral("profileTabs"));
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    tabs->setFixedHeight(OwnProfileHeader::tabBarHeight);
    // The order must match the values of Tab, since tab and index are converted into each other by
    // a plain cast.
    for (const char *title : {"帖子", "喜欢", "照片墙"})
        tabs->addTab(QString::fromUtf8(title));
    tabs->setCurrentIndex(int(_rows.tab()));
    // The name is the style sheet's selector, so the rules apply to this bar and not to other tab
    // bars.
    const QString name = tabs->objectName();
    followTheme(tabs, [tabs, name] {
        tabs->setStyleSheet(
            QStringLiteral("QTabBar#%1 { border-bottom: 1px solid %4; background: %5; }"
                           "QTabBar#%1::tab { height: 46px; border: none; border-bottom: 2px solid transparent; "
                           "color: %2; font-size: 15px; padding: 0 12px; }"
                           "QTabBar#%1::tab:selected { color: %3; border-bottom-color: %3; font-weight: bold; }")
                .arg(name, AppColors::textSecondary().name(), AppColors::textPrimary().name(),
                     AppColors::borderLight().name(), AppColors::background().name()));
    });
    // Connected only after the tabs are added and the current one is set. Adding the first tab
    // already selects index 0, which would otherwise switch the profile back to the first tab
    // whenever a bar is built.
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 when a bar has no current tab, which is no valid Tab.
        if (index >= 0)
            selectTab(Tab(index));
    });
    return tabs;
}

void ProfileTab::selectTab(Tab tab)
{
    // Ends the echo when a bar merely reports the tab that is already selected.
    if (tab == _rows.tab())
        return;
    _rows.setTab(tab);
    {
        // The pinned bar is synced here without signals; the bar in the list gets its index when
        // showState has the rows filled again.
        const QSignalBlocker quiet(_pinnedTabs);
        _pinnedTabs->setCurrentIndex(int(tab));
    }
    showState();
}

void ProfileTab::placePinnedTabs()
{
    const std::optional<User> user = signedInUser();
    const int headerHeight = user ? OwnProfileHeader::expandedHeight(*user) - OwnProfileHeader::tabBarHeight : 0;
    // For a total height of 478 the header takes 430 px. At offset 430 the bar in the list touches
    // the top edge and the pinned one covers it exactly; at 429 the pinned one is hidden.
    const bool pinned = user && _list->isVisible() && _list->scrollOffset() >= headerHeight;
    // The viewport's width, not the list's, leaves the scroll bar free.
    _pinnedTabs->setGeometry(_list->geometry().x(), _list->geometry().y(), _list->viewport()->width(),
                             OwnProfileHeader::tabBarHeight);
    _pinnedTabs->setVisible(pinned);
    if (pinned)
        _pinnedTabs->raise();
}

void ProfileTab::_onNewPost()
{
    // Without a notifier the flag stays raised instead of being lost. The check of the value also
    // ends the call that clearing the flag may cause.
    if (!newPostNotifier().value() || !_notifier)
        return;
    newPostNotifier().setValue(false);
    startDetached(_notifier->_loadUserPostsForceRefresh(), QStringLiteral("profile new post"));
}

void ProfileTab::_openPostDetail(const Post &post)
{
    if (_services.openPost)
        _services.openPost(this, post);
}

void ProfileTab::_navigateToFriends()
{
    openPage(this, QStringLiteral("/friends"),
             [] { return static_cast<QWidget *>(new FriendsScreen(QStringLiteral("好友"))); });
}

void ProfileTab::_viewFullImage(const std::optional<QString> &reference)
{
    const QString url = ImageUtils::resolveUrl(reference);
    if (!url.isEmpty())
        MediaViewer::ImageViewerScreen::show(this, {url}, 0);
}

void ProfileTab::showSnackBar(const QString &text, const QColor &background, bool quick)
{
    SnackBarHost::of(this).show(
        SnackBarRequest{text, background, quick ? SnackBarRequest::quickDuration : SnackBarRequest::standardDuration});
}

// ---- Picture changes -------------------------------------------------------

QString ProfileTab::_saveCroppedToTemp(const QByteArray &bytes)
{
    const QString path = QDir::tempPath() + QStringLiteral("/cropped_%1.png").arg(QDateTime::currentMSecsSinceEpoch());
    QFile file(path);
    // A file that can't be opened and a short write both throw. changePicture catches this with
    // the cropping errors and uploads the original instead.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the cropped picture");
    return path;
}

QCoro::Task<> ProfileTab::_changeAvatar()
{
    auto changing = changePicture(Picture::avatar);
    co_await std::move(changing);
}

QCoro::Task<> ProfileTab::_changeCoverPhoto()
{
    auto changing = changePicture(Picture::cover);
    co_await std::move(changing);
}

QCoro::Task<> ProfileTab::changePicture(Picture picture)
{
    const bool isAvatar = picture == Picture::avatar;
    // Avatar and cover have separate flags, so an upload of one does not hold up a change of the
    // other.
    if (isAvatar ? _avatarUploading : _coverUploading)
        co_return;
    const std::optional<User> user = signedInUser();
    if (!user)
        co_return;
    QPointer<ProfileTab> self(this);
    // Uses this directly, so it may be called only after self was found alive. For a cover it also
    // drops the local preview, and the header returns to the stored address.
    const auto finish = [this, isAvatar] {
        (isAvatar ? _avatarUploading : _coverUploading) = false;
        if (!isAvatar) {
            _localCoverPath.reset();
            _localCoverBytes.reset();
        }
        showState();
    };
    std::optional<PickedFile> picked;
    try {
        auto picking = pickImageOrAsIs(_picker, this, 85);
        picked = co_await std::move(picking);
    } catch (...) {
        if (self) {
            showPickerErrorSnackBar(this, std::current_exception(), QStringLiteral("相册"));
            finish();
        }
        co_return;
    }
    if (!self)
        co_return;
    // The picker was closed without a choice, so there is nothing to report.
    if (!picked) {
        finish();
        co_return;
    }
    // An own reference keeps the cropper alive during the wait even if the tab is destroyed.
    const std::shared_ptr<ProfilePictureCropper> cropper = _cropper;
    // Declared outside the try block so that the file lasts until the coroutine ends, after the
    // upload has read it. Early returns and exceptions remove it too.
    TemporaryPicture cropped;
    try {
        auto reading = picked->readAsBytes();
        const QByteArray bytes = co_await std::move(reading);
        if (!self)
            co_return;
        if (!isAvatar) {
            // The picked cover is shown as soon as it is read, before it is framed or uploaded.
            _localCoverPath = picked->path();
            _localCoverBytes = bytes;
            showState();
        }
        // Starts as the picked file and is replaced only by a non-empty framed picture, so closing
        // the cropper still uploads something.
        PickedFile upload = *picked;
        try {
            // The avatar is framed square, the cover at 16:9, for example 1600 by 900.
            auto cropping = cropper->crop(this, bytes, CropShape::rectangle, isAvatar ? 1.0 : 16.0 / 9.0);
            const std::optional<QByteArray> framed = co_await std::move(cropping);
            if (!self)
                co_return;
            if (framed && !framed->isEmpty()) {
                cropped.path = _saveCroppedToTemp(*framed);
                upload = PickedFile::fromPath(cropped.path, QStringLiteral("image/png"));
                if (!isAvatar) {
                    _localCoverPath = cropped.path;
                    _localCoverBytes = *framed;
                }
            }
        } catch (...) {
            // A failed crop is not the end of the change: it is logged, and the upload goes on
            // with the original.
            if (!self)
                co_return;
            logLine(kTag, (isAvatar ? QStringLiteral("Crop avatar error, using original: ")
                                    : QStringLiteral("Crop cover error, using original: "))
                              + currentExceptionText());
        }
        (isAvatar ? _avatarUploading : _coverUploading) = true;
        // Puts the header's busy layer over the cover; the avatar's flag is not part of the
        // header's view.
        showState();
        auto uploading =
            isAvatar ? UploadService::instance().uploadAvatar(upload) : UploadService::instance().uploadCover(upload);
        const UploadResponse answer = co_await std::move(uploading);
        if (!self)
            co_return;
        if (!answer.success || !answer.data) {
            showSnackBar(apiFailureMessage(answer, changeFailedText), tabFailureRed);
        } else {
            // The field named after the kind of picture comes first, and a plain "url" is the
            // fallback.
            QString url = answer.data->value(isAvatar ? QLatin1String("avatar_url") : QLatin1String("cover_photo_url"))
                              .toString();
            if (url.isEmpty())
                url = answer.data->value(QLatin1String("url")).toString();
            // Read again: a name saved or a profile re-read during the upload must not be undone.
            const std::optional<User> current = signedInUser();
            // Someone else may have signed in during the upload. If user 7 started it and user 9
            // is signed in now, the address is not written into the wrong profile.
            if (!url.isEmpty() && current && current->id == user->id) {
                User::Changes changes;
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                if (isAvatar) {
                    changes.avatarUrl = url;
                    // The new stamp changes the key the header builds, so the picture is replaced
                    // even if the address is the same as before.
                    changes.avatarCacheTs = now;
                } else {
                    changes.coverPhotoUrl = url;
                    changes.coverCacheTs = now;
                }
                // Happens before finish drops the local preview, so the header goes from the
                // preview to the new cover without showing the old one.
                _container->readNotifier(authProvider).updateUser(current->copyWith(changes));
                showSnackBar(isAvatar ? QStringLiteral("头像更新成功") : QStringLiteral("背景图更新成功"),
                             tabSuccessGreen);
            }
        }
    } catch (...) {
        logLine(kTag, (isAvatar ? QStringLiteral("Change avatar error: ") : QStringLiteral("Change cover error: "))
                          + currentExceptionText());
        // The failure is logged in any case, but a message needs a tab that still exists.
        if (self)
            showSnackBar(changeFailedText, tabFailureRed);
    }
    if (self)
        finish();
}
