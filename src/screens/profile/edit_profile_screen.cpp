/*
 * Lets the signed-in user edit name and bio in place and change the avatar and cover picture. The
 * user held by authProvider is the source of what is shown: refresh() and refreshPictures() derive
 * the widgets from it and from the editing, saving and uploading flags. A text is put into that
 * state before the request is sent and taken back if it fails, while a picture reaches the state
 * only after its upload, with a local preview until then. The coroutines guard the screen with a
 * QPointer, since it can be destroyed while they wait.
 */
#include "screens/profile/edit_profile_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/images/byte_picture_view.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/back_navigation.h"
#include "platform/ui/input/submit_keys.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/overlays/busy_layer.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/auth/auth_notifier.h"
#include "providers/auth/auth_provider.h"
#include "services/api/api_failure_message.h"
#include "services/api/auth/auth_service.h"
#include "services/api/upload_service.h"
#include "services/cache/data_layer.h"
#include "utils/image_utils.h"
#include "utils/picker_error_utils.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString editProfileTag = QStringLiteral("EditProfile");
const QColor successGreen = QColor::fromRgba(0xFF4CAF50);
const QColor failureRed = QColor::fromRgba(0xFFF44336);
constexpr int coverHeight = 180;
// Half of this side, 40, is passed on for the busy layer and the avatar. The division is a
// whole-number one, so the value should stay even.
constexpr int avatarSide = 80;

// Works on its own copy of the body. An absent value leaves the key out altogether and is not sent
// as null, whereas an empty text is sent.
QJsonObject withIfPresent(QJsonObject body, const char *key, const std::optional<QString> &value)
{
    if (value)
        body.insert(QLatin1String(key), *value);
    return body;
}

// removeWidget() takes a page out of the stack without deleting it, so the old picture is deleted
// separately. That waits for the event loop, because the change may have been started by an event
// on the picture itself. The loop ends when widget(0) gives null on the empty stack.
void replacePicture(QStackedWidget *stack, QWidget *picture)
{
    while (QWidget *old = stack->widget(0)) {
        stack->removeWidget(old);
        old->deleteLater();
    }
    stack->addWidget(picture);
}

} // namespace

// A null picker or cropper is replaced by the standard one, so the members are set from then on
// unless those factories return null.
EditProfileScreen::EditProfileScreen(QWidget *parent, std::shared_ptr<ImagePicker> picker,
                                     std::shared_ptr<ProfilePictureCropper> cropper)
    : QWidget(parent), _picker(picker ? std::move(picker) : ImagePicker::fileDialog()),
      _cropper(cropper ? std::move(cropper) : ProfilePictureCropper::cropScreen())
{
    setObjectName(QStringLiteral("editProfileScreen"));
    setAutoFillBackground(true);
    buildPage();
}

EditProfileScreen::~EditProfileScreen() = default;

void EditProfileScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The fields are filled at the first show only; doing it again would overwrite text the user
    // is still typing.
    if (std::exchange(_started, true))
        return;
    if (ProviderContainer *container = ProviderContainer::of(this)) {
        // A change of the signed-in state redraws the labels and pictures but leaves both input
        // fields alone, for the same reason.
        _userSubscription = container->listen(authProvider, [this](const AuthState &) {
            refreshPictures();
            refresh();
        });
    }
    const std::optional<User> user = currentUser();
    _nameField->setText(user ? user->displayName.value_or(QString()) : QString());
    _bioField->setPlainText(user ? user->bio.value_or(QString()) : QString());
    refreshPictures();
    refresh();
}

std::optional<User> EditProfileScreen::currentUser() const
{
    return userIn(ProviderContainer::of(this));
}

void EditProfileScreen::updateUser(const User &user)
{
    updateUserIn(ProviderContainer::of(this), user);
}

// Takes the container as an argument so that it also works when the screen is gone, as rollback()
// needs. A null container and a signed-out state both give nothing; otherwise the caller gets a
// copy it can alter freely.
std::optional<User> EditProfileScreen::userIn(ProviderContainer *container)
{
    if (!container)
        return std::nullopt;
    const AuthState state = container->read(authProvider);
    return state.user ? std::optional<User>(*state.user) : std::nullopt;
}

// Changes the shared state first and then starts the cache write without waiting for it. The key
// contains the id, so user 42 is stored under user:42:profile. Without a container the state is
// skipped but the cache is still written.
void EditProfileScreen::updateUserIn(ProviderContainer *container, const User &user)
{
    if (container)
        container->readNotifier(authProvider).updateUser(user);
    startDetached(DataLayer::instance().write(QStringLiteral("user:%1:profile").arg(user.id), user.toJson()),
                  QStringLiteral("profile cache"));
}

void EditProfileScreen::showSnackBar(const QString &text, bool failed)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, failed ? failureRed : successGreen});
}

// ---- Name and bio ----------------------------------------------------------

void EditProfileScreen::_startEditName()
{
    _editingName = true;
    refresh();
    // The field sits in an editor that refresh() has just made visible, and the focus follows 100
    // ms later. The field is also the timer's context object, so the call is dropped if the field
    // is destroyed before that.
    QTimer::singleShot(100, _nameField, [field = _nameField] { field->setFocus(); });
}

void EditProfileScreen::_cancelEditName()
{
    // The typed text is replaced by the stored one, so the next edit starts from the real name.
    // Setting it can already run refresh() through textChanged while _editingName is still true;
    // the call at the end is the one that hides the editor.
    const std::optional<User> user = currentUser();
    _nameField->setText(user ? user->displayName.value_or(QString()) : QString());
    _editingName = false;
    _nameField->clearFocus();
    refresh();
}

void EditProfileScreen::_startEditBio()
{
    _editingBio = true;
    refresh();
    QTimer::singleShot(100, _bioField, [field = _bioField] { field->setFocus(); });
}

void EditProfileScreen::_cancelEditBio()
{
    const std::optional<User> user = currentUser();
    _bioField->setPlainText(user ? user->bio.value_or(QString()) : QString());
    _editingBio = false;
    _bioField->clearFocus();
    refresh();
}

QCoro::Task<> EditProfileScreen::_saveName()
{
    // The named local keeps the task in this coroutine's frame for as long as it is awaited.
    auto saving = saveField(Field::name);
    co_await std::move(saving);
}

QCoro::Task<> EditProfileScreen::_saveBio()
{
    auto saving = saveField(Field::bio);
    co_await std::move(saving);
}

// Saves one of the two texts. The new value is shown at once through updateUser(), then sent, and
// on failure rollback() restores the old one. The two fields have separate flags, so a name and a
// bio can be saved at the same time.
QCoro::Task<> EditProfileScreen::saveField(Field field)
{
    const bool isName = field == Field::name;
    // Enter and the button both lead here; a second call during a running save ends without
    // effect.
    if (isName ? _savingName : _savingBio)
        co_return;
    const QString text = (isName ? _nameField->text() : _bioField->toPlainText()).trimmed();
    const std::optional<User> user = currentUser();
    if (!user)
        co_return;
    const std::optional<QString> old = isName ? user->displayName : user->bio;
    // Compares the trimmed text, and an absent value counts as empty. So " Ann " for a stored
    // "Ann", or an empty field for a bio that was never set, closes the editor without a request.
    if (text == old.value_or(QString())) {
        (isName ? _editingName : _editingBio) = false;
        (isName ? static_cast<QWidget *>(_nameField) : _bioField)->clearFocus();
        refresh();
        co_return;
    }
    (isName ? _savingName : _savingBio) = true;
    refresh();
    User::Changes changes;
    (isName ? changes.displayName : changes.bio) = text;
    // Also lets an overlapping save of the other field pick up this value, since that one reads
    // the user from the state.
    updateUser(user->copyWith(changes));

    QJsonObject body{{isName ? "display_name" : "bio", text}};
    // The cover and the other text go along with the values from the user read above, and absent
    // ones are left out. Only the edited field carries a new value.
    body = withIfPresent(body, "cover_photo_url", user->coverPhotoUrl);
    body = withIfPresent(body, isName ? "bio" : "display_name", isName ? user->bio : user->displayName);

    // What is needed after the wait is captured now. The container is guarded apart from the
    // screen, because the rollback must be possible when the page has already been left.
    QPointer<EditProfileScreen> self(this);
    const QPointer<ProviderContainer> container(ProviderContainer::of(this));
    const qint64 userId = user->id;
    std::optional<QString> failure;
    try {
        auto request = AuthService::instance().updateProfile(body);
        const RawApiResponse answer = co_await std::move(request);
        if (!answer.success) {
            failure = apiFailureMessage(answer, isName ? QStringLiteral("名称更新失败，请重试")
                                                       : QStringLiteral("简介更新失败，请重试"));
        }
    } catch (...) {
        failure = QStringLiteral("保存失败，请重试");
    }
    // Done before the check for the screen: the new value is in the shared state and would stay
    // there if the user had left the page before the request failed.
    if (failure)
        rollback(container, field, userId, old);
    if (!self)
        co_return;
    (isName ? _savingName : _savingBio) = false;
    // The editing flag is still set here, so the editor stays open with the typed text and the
    // user can try again.
    if (failure) {
        refresh();
        showSnackBar(*failure, true);
        co_return;
    }
    (isName ? _editingName : _editingBio) = false;
    (isName ? static_cast<QWidget *>(_nameField) : _bioField)->clearFocus();
    refresh();
    showSnackBar(isName ? QStringLiteral("名称已更新") : QStringLiteral("简介已更新"), false);
}

// Puts back just the one field in the user as it is now. Writing back the whole user from before
// the request would undo other changes made in the meantime, such as a new avatar. Nothing happens
// when nobody is signed in any more or the id belongs to another account.
void EditProfileScreen::rollback(ProviderContainer *container, Field field, qint64 userId,
                                 const std::optional<QString> &old)
{
    std::optional<User> current = userIn(container);
    if (!current || current->id != userId)
        return;
    // The old value may be absent, which a copy cannot express.
    (field == Field::name ? current->displayName : current->bio) = old;
    updateUserIn(container, *current);
}

// ---- Pictures --------------------------------------------------------------

QCoro::Task<> EditProfileScreen::_changeAvatar()
{
    auto changing = changePicture(Picture::avatar);
    co_await std::move(changing);
}

QCoro::Task<> EditProfileScreen::_changeCoverPhoto()
{
    auto changing = changePicture(Picture::cover);
    co_await std::move(changing);
}

// Runs through picking, reading, cropping and uploading, then stores the new address in the user.
// The avatar and the cover share these steps and differ in flag, preview, crop shape, upload call
// and key.
QCoro::Task<> EditProfileScreen::changePicture(Picture picture)
{
    const bool isAvatar = picture == Picture::avatar;
    if (isAvatar ? _uploadingAvatar : _uploadingCover)
        co_return;
    QPointer<EditProfileScreen> self(this);
    std::optional<PickedFile> picked;
    try {
        auto picking = pickImageOrAsIs(_picker, this, 85);
        picked = co_await std::move(picking);
    } catch (...) {
        // Picking has its own handler, so its errors get the picker's message and not the one for
        // a failed update. If the page is gone, the error ends here quietly.
        if (self)
            showPickerErrorSnackBar(this, std::current_exception(), QStringLiteral("相册"));
        co_return;
    }
    if (!picked || !self)
        co_return;
    // A shared copy in the coroutine keeps the cropper alive during the wait, even if the screen
    // that holds the member is destroyed.
    const std::shared_ptr<ProfilePictureCropper> cropper = _cropper;
    try {
        auto reading = picked->readAsBytes();
        const QByteArray bytes = co_await std::move(reading);
        // The steps after an await use this screen's members, so its existence is checked again
        // each time before going on.
        if (!self)
            co_return;
        // The avatar is cut as a circle and gets no ratio. The cover is a rectangle of 16 to 9, so
        // a part 1600 wide is 900 high.
        auto cropping = cropper->crop(this, bytes, isAvatar ? CropShape::circle : CropShape::rectangle,
                                      isAvatar ? std::nullopt : std::optional<double>(16.0 / 9.0));
        const std::optional<QByteArray> cropped = co_await std::move(cropping);
        if (!self)
            co_return;
        // Without a crop result, or with an empty one, the picked bytes are used as they are.
        const QByteArray upload = cropped && !cropped->isEmpty() ? *cropped : bytes;
        (isAvatar ? _avatarPreview : _coverPreview) = upload;
        (isAvatar ? _uploadingAvatar : _uploadingCover) = true;
        // The preview and the uploading flag are set by now, so the new picture appears under the
        // busy layer before the upload starts.
        refreshPictures();
        const PickedFile file = PickedFile::fromBytes(
            upload, QStringLiteral("image/png"), isAvatar ? QStringLiteral("avatar.png") : QStringLiteral("cover.png"));
        auto uploading =
            isAvatar ? UploadService::instance().uploadAvatar(file) : UploadService::instance().uploadCover(file);
        const UploadResponse answer = co_await std::move(uploading);
        if (!self)
            co_return;
        if (!answer.success || !answer.data) {
            showSnackBar(apiFailureMessage(answer, isAvatar ? QStringLiteral("头像上传失败，请重试")
                                                            : QStringLiteral("背景图上传失败，请重试")),
                         true);
        } else {
            const QString key = isAvatar ? QStringLiteral("avatar_url") : QStringLiteral("cover_photo_url");
            // The key for this kind of picture comes first, and the general "url" is used when it
            // is missing or empty. An answer holding both avatar_url and url therefore takes
            // avatar_url.
            QString url = answer.data->value(key).toString();
            if (url.isEmpty())
                url = answer.data->value(QLatin1String("url")).toString();
            if (!url.isEmpty()) {
                // The user is read after the waits, so a name or bio saved during the upload is
                // part of the copy and is not overwritten.
                if (const std::optional<User> user = currentUser()) {
                    User::Changes changes;
                    // The time is stored with the address, so the user value changes even if the
                    // server gives the new picture the same address as the old one.
                    const qint64 now = QDateTime::currentMSecsSinceEpoch();
                    if (isAvatar) {
                        changes.avatarUrl = url;
                        changes.avatarCacheTs = now;
                    } else {
                        changes.coverPhotoUrl = url;
                        changes.coverCacheTs = now;
                    }
                    updateUser(user->copyWith(changes));
                }
                showSnackBar(isAvatar ? QStringLiteral("头像更新成功") : QStringLiteral("背景图更新成功"), false);
            }
        }
    } catch (...) {
        // The log line is written even when the page has been left; the message on the screen
        // needs the page.
        logLine(editProfileTag,
                (isAvatar ? QStringLiteral("Change avatar error: ") : QStringLiteral("Change cover error: "))
                    + currentExceptionText());
        if (self)
            showSnackBar(isAvatar ? QStringLiteral("头像更新失败，请重试") : QStringLiteral("背景图更新失败，请重试"),
                         true);
    }
    // Success, a refused upload and an exception all come through here. With the preview dropped,
    // refreshPictures() goes back to the user's own picture, which is the new one after a
    // successful update and the former one otherwise.
    if (!self)
        co_return;
    (isAvatar ? _uploadingAvatar : _uploadingCover) = false;
    (isAvatar ? _avatarPreview : _coverPreview).reset();
    refreshPictures();
}

// ---- Layout ----------------------------------------------------------------

void EditProfileScreen::buildPage()
{
    followTheme(this, [this] {
        QPalette shown = palette();
        shown.setColor(QPalette::Window, AppColors::isDark() ? Qt::black : Qt::white);
        setPalette(shown);
    });
    auto *body = new ScrollingFormColumn(QMargins(0, 0, 0, 24), false);
    QVBoxLayout *column = body->column();

    _coverBand = new QWidget;
    _coverBand->setObjectName(QStringLiteral("editCoverBand"));
    _coverBand->setFixedHeight(coverHeight);
    _coverBand->setCursor(Qt::PointingHandCursor);
    // A plain widget has no clicked signal, so eventFilter() watches for mouse releases and starts
    // the change. The avatar below works the same way.
    _coverBand->installEventFilter(this);
    // Picture, busy layer and chip share cell 0,0 of the grid and so lie on top of one another;
    // refreshPictures() sets which one is in front.
    auto *coverStack = new QGridLayout(_coverBand);
    coverStack->setContentsMargins(0, 0, 0, 0);
    _coverPicture = new QStackedWidget(_coverBand);
    coverStack->addWidget(_coverPicture, 0, 0);
    _coverBusy = buildBusyLayer(QStringLiteral("上传中..."), 0, _coverBand);
    coverStack->addWidget(_coverBusy, 0, 0);
    _coverChip = new QWidget;
    _coverChip->setObjectName(QStringLiteral("coverChip"));
    _coverChip->setAttribute(Qt::WA_StyledBackground);
    _coverChip->setAttribute(Qt::WA_TransparentForMouseEvents);
    _coverChip->setStyleSheet(QStringLiteral("#coverChip { background: rgba(0, 0, 0, 140); border-radius: 14px; }"));
    auto *chipLine = new QHBoxLayout(_coverChip);
    chipLine->setContentsMargins(10, 4, 10, 4);
    chipLine->setSpacing(4);
    chipLine->addWidget(new SvgIconView(QStringLiteral("assets/icons/photo_camera.svg"), QSize(14, 14), Qt::white));
    auto *chipText = new PlainLabel(QStringLiteral("更换"));
    setFontStyle(chipText, 12, QFont::DemiBold);
    setTextColor(chipText, Qt::white);
    chipLine->addWidget(chipText);
    // This holder fills the whole band just to keep the chip in the lower right corner. Being
    // transparent for the mouse, it lets clicks through to what lies below; otherwise it would
    // catch them for the entire cover.
    auto *chipCorner = new QWidget(_coverBand);
    chipCorner->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *corner = new QVBoxLayout(chipCorner);
    corner->setContentsMargins(0, 0, 10, 10);
    corner->addStretch(1);
    corner->addWidget(_coverChip, 0, Qt::AlignRight);
    coverStack->addWidget(chipCorner, 0, 0);
    column->addWidget(_coverBand);

    auto *avatarRow = new QHBoxLayout;
    avatarRow->setContentsMargins(16, 16, 16, 16);
    avatarRow->setSpacing(16);
    _avatarCircle = new QWidget;
    _avatarCircle->setObjectName(QStringLiteral("editAvatar"));
    _avatarCircle->setFixedSize(avatarSide, avatarSide);
    _avatarCircle->setCursor(Qt::PointingHandCursor);
    _avatarCircle->installEventFilter(this);
    auto *avatarStack = new QGridLayout(_avatarCircle);
    avatarStack->setContentsMargins(0, 0, 0, 0);
    _avatarPicture = new QStackedWidget(_avatarCircle);
    avatarStack->addWidget(_avatarPicture, 0, 0);
    _avatarBusy = buildBusyLayer(QString(), avatarSide / 2, _avatarCircle);
    avatarStack->addWidget(_avatarBusy, 0, 0);
    avatarRow->addWidget(_avatarCircle);
    auto *avatarHint = new PlainLabel(QStringLiteral("点击更换头像"));
    setFontStyle(avatarHint, 14);
    followTheme(avatarHint, [avatarHint] { setTextColor(avatarHint, AppColors::textSecondary()); });
    avatarRow->addWidget(avatarHint, 1);
    column->addLayout(avatarRow);

    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("editSeparator"));
    band->setFixedHeight(8);
    band->setAttribute(Qt::WA_StyledBackground);
    followTheme(band, [band] {
        band->setStyleSheet(
            QStringLiteral("#editSeparator { background: %1; }").arg(AppColors::backgroundSecondary().name()));
    });
    column->addWidget(band);
    // Both sections have to exist before refresh() runs for the first time, because it uses the
    // widgets of the name and the bio together. Building them changes no text, so no textChanged
    // comes too early.
    column->addWidget(buildFieldSection(Field::name));
    auto *divider = new QWidget;
    divider->setObjectName(QStringLiteral("editDivider"));
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    followTheme(divider, [divider] {
        divider->setStyleSheet(QStringLiteral("#editDivider { background: %1; }").arg(AppColors::borderLight().name()));
    });
    column->addWidget(divider);
    column->addWidget(buildFieldSection(Field::bio));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new AppBar(QStringLiteral("编辑个人资料"), this));
    page->addWidget(body, 1);
}

// Builds the same section for either field: a heading with an edit button, the read-only text, and
// an editor with counter, cancel and save. The parts are kept in locals until the end, where they
// go into the members for the name or for the bio.
QWidget *EditProfileScreen::buildFieldSection(Field field)
{
    const bool isName = field == Field::name;
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    auto *label = new PlainLabel(isName ? QStringLiteral("名称") : QStringLiteral("个人简介"), section);
    setFontStyle(label, 13, QFont::DemiBold);
    followTheme(label, [label] { setTextColor(label, AppColors::textSecondary()); });
    header->addWidget(label, 1);
    auto *edit = new TextButton(QStringLiteral("编辑"), section);
    header->addWidget(edit);
    column->addLayout(header);

    auto *view = new PlainLabel(section);
    view->setWordWrap(true);
    setFontStyle(view, 16);
    column->addWidget(view);

    auto *editor = new QWidget(section);
    auto *editorColumn = new QVBoxLayout(editor);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(6);
    QWidget *input = nullptr;
    auto *counter = new PlainLabel(editor);
    setFontStyle(counter, 12);
    followTheme(counter, [counter] { setTextColor(counter, AppColors::textSecondary()); });
    if (isName) {
        _nameField = new QLineEdit(editor);
        _nameField->setPlaceholderText(QStringLiteral("输入显示名称"));
        // A line edit can enforce its own limit. The bio's field has no such setting, which is why
        // its handler cuts the text itself.
        _nameField->setMaxLength(maxNameLength);
        connect(_nameField, &QLineEdit::textChanged, this, [this] { refresh(); });
        input = _nameField;
    } else {
        _bioField = new PlainTextField(editor);
        _bioField->setPlaceholderText(QStringLiteral("介绍一下你自己"));
        // Tab moves on to the next control and does not put a tab character into the bio.
        _bioField->setTabChangesFocus(true);
        // Room for four lines plus 24 pixels; a line spacing of 20 gives 104.
        _bioField->setFixedHeight(4 * QFontMetrics(_bioField->font()).lineSpacing() + 24);
        // The bio takes at most 160 characters; what is typed or pasted beyond is cut.
        connect(_bioField, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = _bioField->toPlainText();
            if (text.size() > maxBioLength) {
                // Without the blocker, setPlainText() would run this handler again from inside
                // itself. It ends with this block, so refresh() below runs once with the shortened
                // text: 170 characters become 160 and the counter shows 160/160. The cursor would
                // otherwise jump to the start.
                QSignalBlocker quiet(_bioField);
                _bioField->setPlainText(text.left(maxBioLength));
                _bioField->moveCursor(QTextCursor::End);
            }
            refresh();
        });
        input = _bioField;
    }
    // One style sheet covers both kinds of input, as the selectors pick the one that fits. It is
    // built again on a theme change because the colours are written into it as text.
    followTheme(input, [input] {
        input->setStyleSheet(
            QStringLiteral("QLineEdit, QPlainTextEdit { border: 1px solid %1; border-radius: 10px; "
                           "padding: 8px 10px; background: transparent; color: %2; font-size: 15px; }"
                           "QLineEdit:focus, QPlainTextEdit:focus { border-color: %3; }")
                .arg(AppColors::borderLight().name(), AppColors::textPrimary().name(), AppColors::accent().name()));
    });
    editorColumn->addWidget(input);
    editorColumn->addWidget(counter, 0, Qt::AlignRight);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), editor);
    cancel->setFixedHeight(36);
    cancel->setCursor(Qt::PointingHandCursor);
    followTheme(cancel, [cancel] {
        cancel->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 18px; padding: 0 18px; "
                           "color: %2; background: transparent; }")
                .arg(AppColors::borderLight().name(), AppColors::textPrimary().name()));
    });
    auto *save = new PrimaryButton(QStringLiteral("保存"), editor);
    save->setFixedSize(88, 36);
    save->setRingDiameter(16);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    editorColumn->addLayout(buttons);
    column->addWidget(editor);
    // Enter saves as "保存" does (nothing while it is disabled); Shift+Enter gives the bio a new line.
    SubmitKeys::bind(input, SubmitKeys::Key::Enter, [save] { save->click(); });
    // Escape while editing cancels the edit (not while it saves), and leaves the page only after.
    BackNavigation::setClosablePanel(editor, [cancel] { cancel->click(); });

    if (isName) {
        _nameView = view;
        _nameEdit = edit;
        _nameEditor = editor;
        _nameCounter = counter;
        _nameCancel = cancel;
        _nameSave = save;
        connect(edit, &QAbstractButton::clicked, this, &EditProfileScreen::_startEditName);
        connect(cancel, &QAbstractButton::clicked, this, &EditProfileScreen::_cancelEditName);
        // A click handler cannot wait for the request, so the save runs as a detached task.
        connect(save, &QAbstractButton::clicked, this,
                [this] { startDetached(_saveName(), QStringLiteral("save name")); });
    } else {
        _bioView = view;
        _bioEdit = edit;
        _bioEditor = editor;
        _bioCounter = counter;
        _bioCancel = cancel;
        _bioSave = save;
        connect(edit, &QAbstractButton::clicked, this, &EditProfileScreen::_startEditBio);
        connect(cancel, &QAbstractButton::clicked, this, &EditProfileScreen::_cancelEditBio);
        connect(save, &QAbstractButton::clicked, this,
                [this] { startDetached(_saveBio(), QStringLiteral("save bio")); });
    }
    return section;
}

QAbstractButton *EditProfileScreen::cancelButton(bool bio) const
{
    return bio ? _bioCancel : _nameCancel;
}

// Brings the widgets of both sections in line with the user and the flags. It starts nothing and
// can be called at any time after buildPage(); code that changes an editing or saving flag has to
// call it for the change to show.
void EditProfileScreen::refresh()
{
    const std::optional<User> user = currentUser();
    const QString name = user ? user->displayName.value_or(QString()) : QString();
    // With an empty display name the username is shown instead, but only here: the input field
    // stays empty, so the fallback is not saved as a name by accident.
    _nameView->setText(!name.isEmpty() ? name : (user ? user->username : QString()));
    const QString bio = user ? user->bio.value_or(QString()) : QString();
    _bioView->setText(bio.isEmpty() ? QStringLiteral("未填写") : bio);
    setTextColor(_nameView, &AppColors::textPrimary);
    // The text for a missing bio gets the secondary colour, to set it apart from something the
    // user wrote.
    setTextColor(_bioView, bio.isEmpty() ? &AppColors::textSecondary : &AppColors::textPrimary);

    // Text and edit button are visible exactly when the editor is not, so one flag switches the
    // section between its two forms.
    _nameView->setVisible(!_editingName);
    _nameEdit->setVisible(!_editingName);
    _nameEditor->setVisible(_editingName);
    _nameCounter->setText(QStringLiteral("%1/%2").arg(_nameField->text().size()).arg(maxNameLength));
    // During a save the text cannot be altered or cancelled, so the field keeps showing what was
    // sent. The disabled cancel button also makes Escape have no effect, since that only clicks
    // it.
    _nameCancel->setEnabled(!_savingName);
    _nameSave->setBusy(_savingName);
    _nameField->setReadOnly(_savingName);

    _bioView->setVisible(!_editingBio);
    _bioEdit->setVisible(!_editingBio);
    _bioEditor->setVisible(_editingBio);
    // size() counts UTF-16 units, the same measure the limit is applied with. An emoji outside the
    // basic plane therefore takes two of the 160.
    _bioCounter->setText(QStringLiteral("%1/%2").arg(_bioField->toPlainText().size()).arg(maxBioLength));
    _bioCancel->setEnabled(!_savingBio);
    _bioSave->setBusy(_savingBio);
    _bioField->setReadOnly(_savingBio);
}

// Builds both pictures anew from the present state. A preview comes first, then the user's stored
// picture; a cover without an address gets a placeholder that invites a tap. The former widgets
// are removed by replacePicture().
void EditProfileScreen::refreshPictures()
{
    const std::optional<User> user = currentUser();
    QWidget *cover = nullptr;
    if (_coverPreview) {
        cover = new BytePictureView(*_coverPreview, false);
    } else if (!user || user->coverPhotoUrl.value_or(QString()).isEmpty()) {
        cover = new QWidget;
        cover->setObjectName(QStringLiteral("coverPlaceholder"));
        cover->setAttribute(Qt::WA_StyledBackground);
        cover->setStyleSheet(
            QStringLiteral("#coverPlaceholder { background: %1; }").arg(AppColors::backgroundSecondary().name()));
        auto *centre = new QVBoxLayout(cover);
        centre->addStretch(1);
        centre->addWidget(
            new SvgIconView(QStringLiteral("assets/icons/photo_camera.svg"), QSize(28, 28), &AppColors::textSecondary),
            0, Qt::AlignHCenter);
        auto *hint = new PlainLabel(QStringLiteral("点击添加背景图"));
        setFontStyle(hint, 13);
        setTextColor(hint, &AppColors::textSecondary);
        centre->addWidget(hint, 0, Qt::AlignHCenter);
        centre->addStretch(1);
    } else {
        cover = ImageUtils::buildPostImage(user->coverPhotoUrl, coverHeight);
    }
    replacePicture(_coverPicture, cover);
    _coverBusy->setVisible(_uploadingCover);
    _coverChip->setVisible(!_uploadingCover);
    // Puts the busy layer above the picture and the chip above both. The chip's parent is raised,
    // because that is the sibling of the other layers; raising the chip itself would change the
    // order only within its corner.
    _coverBusy->raise();
    _coverChip->parentWidget()->raise();

    // The cast gives both branches of the choice the common type QWidget, which the conditional
    // operator needs here.
    QWidget *avatar = _avatarPreview ? static_cast<QWidget *>(new BytePictureView(*_avatarPreview, true))
                                     : ImageUtils::buildAvatar(user, avatarSide / 2);
    replacePicture(_avatarPicture, avatar);
    _avatarBusy->setVisible(_uploadingAvatar);
    _avatarBusy->raise();
}

bool EditProfileScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, as the event is a QMouseEvent only then. A release of
    // another button starts nothing.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // A tap during a running upload of the same picture is ignored, while the other picture
        // can still be changed.
        if (watched == _coverBand && !_uploadingCover)
            startDetached(_changeCoverPhoto(), QStringLiteral("change cover"));
        else if (watched == _avatarCircle && !_uploadingAvatar)
            startDetached(_changeAvatar(), QStringLiteral("change avatar"));
    }
    // The release is passed on and not swallowed, so the watched widget still gets its normal
    // handling.
    return QWidget::eventFilter(watched, event);
}
