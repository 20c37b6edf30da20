#pragma once

#include "models/user.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <optional>

class ChatMessageChannel;
class ProfileIdentitySection;
class ProgressRing;
class QLabel;
class QStackedWidget;

// The head of the signed-in user's own profile: the cover (the picked picture
// while a new one is framed and uploaded, with "上传中…" over it during the
// upload; a dark band without a cover), the avatar with the real-time
// channel's online dot, edit badges on both, the names, identity badges, bio,
// join line and the friend and like counters (a spinner while they load, a
// retry text after a failure). Taps are reported as signals. Its height
// follows the user (see expandedHeight). UI thread only.
class OwnProfileHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int coverHeight = 180;
    static constexpr int tabBarHeight = 48;

    // What the header shows besides the user.
    struct View {
        qint64 friendCount = 0;
        qint64 likeCount = 0;
        bool statsLoading = true;
        std::optional<QString> profileError{};
        std::optional<QByteArray> localCoverBytes{};
        bool coverUploading = false;
    };

    // The header's height together with the tab bar under it.
    static int expandedHeight(const User &user);
    // The own cover's address: resolved, with the cover stamp as "t=".
    static QString coverUrl(const User &user);

    explicit OwnProfileHeader(ChatMessageChannel &channel, QWidget *parent = nullptr);

    void present(const User &user, const View &view);

    // The texts of the name block, bio, join line and counter line as shown.
    QStringList texts() const;
    QWidget *coverArea() const { return _coverArea; }
    QWidget *coverEditBadge() const { return _coverEdit; }
    QWidget *avatar() const { return _avatarFrame; }
    QWidget *avatarEditBadge() const { return _avatarEdit; }
    QWidget *onlineDot() const { return _dot; }
    QLabel *friendsText() const { return _friends; }
    QLabel *statsErrorText() const { return _statsError; }
    QWidget *coverUploadLayer() const { return _coverBusy; }

Q_SIGNALS:
    void coverPressed();
    void coverEditPressed();
    void avatarPressed();
    void avatarEditPressed();
    void friendsPressed();
    void statsRetryPressed();
    void identityManagePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void showCover(const User &user, const View &view);
    void showAvatar(const User &user);
    void placeCoverParts();

    QWidget *_coverArea = nullptr;
    QWidget *_coverPicture = nullptr;
    QString _coverKey;
    QWidget *_coverBusy = nullptr;
    QWidget *_coverEdit = nullptr;
    QWidget *_avatarFrame = nullptr;
    QWidget *_avatarPicture = nullptr;
    QString _avatarKey;
    QWidget *_avatarEdit = nullptr;
    QWidget *_dot = nullptr;
    QLabel *_name = nullptr;
    QLabel *_handle = nullptr;
    QLabel *_email = nullptr;
    QWidget *_identityHolder = nullptr;
    ProfileIdentitySection *_identity = nullptr;
    QStringList _identityLabels;
    QLabel *_bio = nullptr;
    QLabel *_joined = nullptr;
    QStackedWidget *_stats = nullptr;
    ProgressRing *_statsRing = nullptr;
    QLabel *_friends = nullptr;
    QLabel *_likes = nullptr;
    QLabel *_statsError = nullptr;
};
