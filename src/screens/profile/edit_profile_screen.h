#pragma once

#include "models/user.h"
#include "platform/providers/provider_subscription.h"
#include "platform/system/picked_file.h"
#include "screens/profile/crop/profile_picture_cropper.h"

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class ImagePicker;
class PlainLabel;
class PrimaryButton;
class ProviderContainer;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class TextButton;

// Edits the signed-in user's cover, avatar, display name and bio, each on its
// own. Name and bio show at once in the signed-in user (and so everywhere the
// user is drawn) and in the profile cache, and go back to the old value when
// the server refuses them. A new picture is picked, framed by the cropper and
// uploaded; it reaches the signed-in user only once the server accepted it,
// with a fresh stamp so every view loads it again. Follows the signed-in
// user through the provider container it is placed under.
class EditProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxNameLength = 50;
    static constexpr int maxBioLength = 160;

    explicit EditProfileScreen(QWidget *parent = nullptr, std::shared_ptr<ImagePicker> picker = nullptr,
                               std::shared_ptr<ProfilePictureCropper> cropper = nullptr);
    ~EditProfileScreen() override;

    bool isEditingName() const { return _editingName; }
    bool isEditingBio() const { return _editingBio; }
    bool isSavingName() const { return _savingName; }
    bool isSavingBio() const { return _savingBio; }
    bool isUploadingAvatar() const { return _uploadingAvatar; }
    bool isUploadingCover() const { return _uploadingCover; }

    QLineEdit *nameField() const { return _nameField; }
    QPlainTextEdit *bioField() const { return _bioField; }
    QLabel *nameView() const { return _nameView; }
    QLabel *bioView() const { return _bioView; }
    // The section's "编辑", "取消" and "保存" controls.
    TextButton *editButton(bool bio) const { return bio ? _bioEdit : _nameEdit; }
    QAbstractButton *cancelButton(bool bio) const;
    PrimaryButton *saveButton(bool bio) const { return bio ? _bioSave : _nameSave; }
    QWidget *coverBand() const { return _coverBand; }
    QWidget *avatarCircle() const { return _avatarCircle; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Field { name, bio };
    enum class Picture { avatar, cover };

    std::optional<User> currentUser() const;
    void updateUser(const User &user);
    static std::optional<User> userIn(ProviderContainer *container);
    static void updateUserIn(ProviderContainer *container, const User &user);
    QCoro::Task<> saveField(Field field);
    // Needs only the application state: the page may have closed while the save ran.
    static void rollback(ProviderContainer *container, Field field, qint64 userId, const std::optional<QString> &old);
    QCoro::Task<> changePicture(Picture picture);
    void showSnackBar(const QString &text, bool failed);

    void buildPage();
    QWidget *buildFieldSection(Field field);
    void refresh();
    void refreshPictures();

    std::shared_ptr<ImagePicker> _picker;
    std::shared_ptr<ProfilePictureCropper> _cropper;
    std::optional<ProviderSubscription> _userSubscription;
    bool _started = false;
    bool _uploadingAvatar = false;
    bool _uploadingCover = false;
    bool _savingName = false;
    bool _savingBio = false;
    std::optional<QByteArray> _avatarPreview;
    std::optional<QByteArray> _coverPreview;
    bool _editingName = false;
    bool _editingBio = false;

    QWidget *_coverBand = nullptr;
    QStackedWidget *_coverPicture = nullptr;
    QWidget *_coverBusy = nullptr;
    QWidget *_coverChip = nullptr;
    QWidget *_avatarCircle = nullptr;
    QStackedWidget *_avatarPicture = nullptr;
    QWidget *_avatarBusy = nullptr;
    QLabel *_nameView = nullptr;
    QLabel *_bioView = nullptr;
    QLineEdit *_nameField = nullptr;
    QPlainTextEdit *_bioField = nullptr;
    QLabel *_nameCounter = nullptr;
    QLabel *_bioCounter = nullptr;
    TextButton *_nameEdit = nullptr;
    TextButton *_bioEdit = nullptr;
    QWidget *_nameEditor = nullptr;
    QWidget *_bioEditor = nullptr;
    QAbstractButton *_nameCancel = nullptr;
    QAbstractButton *_bioCancel = nullptr;
    PrimaryButton *_nameSave = nullptr;
    PrimaryButton *_bioSave = nullptr;
    void _startEditName();
    void _cancelEditName();
    QCoro::Task<> _saveName();
    void _startEditBio();
    void _cancelEditBio();
    QCoro::Task<> _saveBio();
    QCoro::Task<> _changeAvatar();
    QCoro::Task<> _changeCoverPhoto();
};
