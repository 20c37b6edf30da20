#pragma once

#include "models/post.h"
#include "platform/providers/provider_subscription.h"
#include "platform/system/picked_file.h"
#include "providers/profile/profile_tab_state.h"
#include "screens/profile/crop/profile_picture_cropper.h"
#include "screens/profile/own_profile_header.h"
#include "screens/profile/profile_tab_rows.h"
#include "widgets/post/post_card_services.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class ChatMessageChannel;
class ImagePicker;
class LazyListView;
class NewPostFlag;
class ProfileTabNotifier;
class ProviderContainer;
class QLabel;
class QTabBar;
struct User;

// The signed-in user's own profile, the fourth tab of the home screen: the
// header (cover, avatar, names, badges, bio, counters) scrolling away above a
// tab bar that stays pinned at the top, and the tabs "帖子", "喜欢" and
// "照片墙" in one recycling list. F5 or pulling past the top reloads
// everything from the server. The avatar and the cover are changed here: the
// picture is picked, framed in the crop sheet, written to a temporary PNG
// (deleted once its upload ends), uploaded and set on the signed-in user with
// a fresh stamp; a failed upload changes nothing. The data lives in a
// ProfileTabNotifier created once the tab is placed under a provider
// container; the home screen keeps the tab, so it survives tab switches.
class ProfileTab : public QWidget {
    Q_OBJECT
public:
    using Tab = ProfileTabRows::Tab;

    explicit ProfileTab(QWidget *parent = nullptr, std::shared_ptr<ImagePicker> picker = nullptr,
                        std::shared_ptr<ProfilePictureCropper> cropper = nullptr,
                        PostCardServices services = PostCardServices::app(), ChatMessageChannel *channel = nullptr);
    ~ProfileTab() override;

    // Raised by the post composer after publishing; the tab reloads its posts and lowers it.
    static NewPostFlag &newPostNotifier();

    // Null until the tab is placed under a provider container.
    ProfileTabNotifier *notifier() const { return _notifier.get(); }
    LazyListView *list() const { return _list; }
    // Null while the header row is not built.
    OwnProfileHeader *header() const { return _header; }
    QTabBar *pinnedTabBar() const { return _pinnedTabs; }
    Tab currentTab() const { return _rows.tab(); }
    void selectTab(Tab tab);
    bool isUploadingAvatar() const { return _avatarUploading; }
    bool isUploadingCover() const { return _coverUploading; }
    const std::optional<QString> &localCoverPath() const { return _localCoverPath; }

protected:
    bool event(QEvent *event) override;

private:
    enum class Picture { avatar, cover };

    void attachTo(ProviderContainer &container);
    std::optional<User> signedInUser() const;
    void showState();
    void showHeader(QWidget *row);
    QWidget *buildTabBar(bool pinned);
    void placePinnedTabs();
    void _onNewPost();
    void _openPostDetail(const Post &post);
    void _navigateToFriends();
    void _viewFullImage(const std::optional<QString> &reference);
    void showSnackBar(const QString &text, const QColor &background, bool quick = false);
    QCoro::Task<> changePicture(Picture picture);

    std::shared_ptr<ImagePicker> _picker;
    std::shared_ptr<ProfilePictureCropper> _cropper;
    PostCardServices _services;
    ChatMessageChannel &_channel;
    ProfileTabRows _rows;
    QPointer<ProviderContainer> _container;
    std::unique_ptr<ProfileTabNotifier> _notifier;
    std::optional<ProviderSubscription> _userSubscription;
    QList<int> _shownKinds;
    int _lastScroll = 0;

    bool _avatarUploading = false;
    bool _coverUploading = false;
    std::optional<QString> _localCoverPath;
    std::optional<QByteArray> _localCoverBytes;

    LazyListView *_list = nullptr;
    QPointer<OwnProfileHeader> _header;
    QTabBar *_pinnedTabs = nullptr;
    QLabel *_signedOut = nullptr;
    QCoro::Task<> _changeAvatar();
    QCoro::Task<> _changeCoverPhoto();
    static QString _saveCroppedToTemp(const QByteArray &bytes);
};
