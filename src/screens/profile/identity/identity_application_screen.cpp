/*
 * Lets the user apply for a public identity: a role from a list, an explanation, links, contact,
 * note and proof pictures. The first show loads the roles while a spinner page stands in front of
 * the form. Picked and dropped pictures are read and fitted, then meet in takeProofImages, which
 * keeps the list within its limit. Submitting uploads the pictures one after another and sends
 * their addresses with the texts. Handlers change the state members and then call refresh, which
 * copies that state to the widgets. The work runs as detached coroutines on the screen, so a
 * QPointer is tested after a wait before members are touched again.
 */
#include "screens/profile/identity/identity_application_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/images/picture_scaling.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/ui/forms/file_drop_target.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/layout/flow_layout.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/profile/identity/identity_page_parts.h"
#include "services/api/api_failure_message.h"
#include "services/api/social/role_service.h"
#include "services/api/upload_service.h"
#include "utils/picked_pictures.h"
#include "utils/picture_fit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString applicationTag = QStringLiteral("IdentityApplication");
constexpr int thumbSide = 78;
// Proof pictures go up at most this wide, as JPEG of this quality when they must be encoded again.
constexpr int proofWidth = 1920;
constexpr int proofQuality = 92;

// A proof picture could not be uploaded; the message says which one and why.
class ProofImageUploadException : public std::runtime_error {
public:
    // what() carries a fixed English text, while the wording for the user travels in the text
    // field, which _submit puts in the error line as it stands.
    explicit ProofImageUploadException(QString message)
        : std::runtime_error("proof image upload failed"), text(std::move(message))
    {
    }
    QString text;
};

// The stored address of an upload answer: "url", else "file_url", else
// "avatar_url", as text.
QString uploadedUrl(const UploadResponse &answer)
{
    // Without data the address is empty, which _uploadProofImages treats as a failed upload even
    // if the answer claims success.
    if (!answer.data)
        return {};
    for (const char *key : {"url", "file_url", "avatar_url"}) {
        // The first key that is present and not null decides, even when its text is empty. {"url":
        // null, "file_url": "a"} gives "a", but {"url": "", "file_url": "a"} gives an empty
        // address.
        const QJsonValue value = answer.data->value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return value.toVariant().toString();
    }
    return {};
}

// A picked picture as a 78 × 78 rounded square, a spinner until its bytes are read.
class ProofThumbnail : public QWidget {
public:
    // Reading starts in the constructor and runs detached, so the widget may be deleted before the
    // bytes arrive. Until then paintEvent draws the plain background with the ring over it.
    ProofThumbnail(const PickedFile &file, QWidget *parent) : QWidget(parent), _spinner(new ProgressRing(this, 18, 2))
    {
        setFixedSize(thumbSide, thumbSide);
        _spinner->setColor(AppColors::accent());
        _spinner->move((thumbSide - 18) / 2, (thumbSide - 18) / 2);
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine frame, whereas captures would live in the temporary lambda object,
        // which is gone once this statement ends and the coroutine is still waiting.
        startDetached(
            [](QPointer<ProofThumbnail> self, PickedFile picked) -> QCoro::Task<> {
                QImage image;
                try {
                    auto reading = picked.readAsBytes();
                    QByteArray bytes = co_await std::move(reading);
                    // Twice the shown side, 156 × 156 for a 78 square, keeps the thumbnail sharp
                    // on screens with a pixel ratio of up to 2.
                    QCoro::Task<QImage> copying = smallCopyOf(std::move(bytes), QSize(thumbSide * 2, thumbSide * 2));
                    image = co_await std::move(copying);
                } catch (const std::exception &) {
                }
                // refreshImages deletes thumbnails whenever the list changes, possibly in the
                // middle of a read. A read that outlives its widget ends here.
                if (!self)
                    co_return;
                // A picture that failed to read or decode stays null. The spinner is hidden all
                // the same, which leaves an empty rounded square instead of a ring that turns
                // forever.
                self->_image = image.isNull() ? QImage()
                                              : smoothlyScaled(image, QSize(thumbSide * 2, thumbSide * 2),
                                                               Qt::KeepAspectRatioByExpanding);
                self->_spinner->hide();
                self->update();
            }(QPointer<ProofThumbnail>(this), file),
            QStringLiteral("proof thumbnail"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(clip);
        painter.fillRect(rect(), AppColors::backgroundSecondary());
        if (_image.isNull())
            return;
        // Scales the picture to cover the square and centres it, so the overhang is cut off evenly
        // by the clip. A 208 × 156 picture is shown as 104 × 78 and starts at x = (78 - 104) / 2 =
        // -13.
        const QSizeF shown = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                            shown.height());
        painter.drawImage(target, _image);
    }

private:
    ProgressRing *_spinner;
    QImage _image;
};

// The colours are looked up inside the callback, not once beforehand, so a later run picks up the
// theme of that moment. The sheet has rules for the three editor types named in it, and a new kind
// of editor needs its own selector. name() yields #rrggbb, so an alpha value in a palette colour
// would be lost.
void styleEditor(QWidget *editor)
{
    followTheme(editor, [editor] {
        editor->setStyleSheet(
            QStringLiteral("QPlainTextEdit, QLineEdit, QComboBox { border: 1px solid %1; "
                           "border-radius: 10px; padding: 8px 10px; background: transparent; "
                           "color: %2; font-size: 15px; }"
                           "QPlainTextEdit:focus, QLineEdit:focus, QComboBox:focus { border-color: %3; }"
                           "QPlainTextEdit:disabled, QLineEdit:disabled, QComboBox:disabled { color: %4; }")
                .arg(AppColors::borderLight().name(), AppColors::textPrimary().name(), AppColors::accent().name(),
                     AppColors::textTertiary().name()));
    });
}

// The height is fixed from the font the editor has before it is styled. With a line spacing of 18,
// five lines give 5 × (18 + 3) + 24 = 129 pixels; longer text scrolls inside.
QPlainTextEdit *multiLineEditor(int lines)
{
    auto *editor = new PlainTextField;
    // Tab moves on to the next field instead of putting a tab character into the text.
    editor->setTabChangesFocus(true);
    const int lineHeight = QFontMetrics(editor->font()).lineSpacing() + 3;
    editor->setFixedHeight(lines * lineHeight + 24);
    styleEditor(editor);
    return editor;
}

} // namespace

// A null picker or an empty upload function is replaced by the default one, so both members can be
// used later without a test. The order in the body matters: the stack must exist before buildForm
// adds to it, and refresh reaches into widgets that buildForm creates.
IdentityApplicationScreen::IdentityApplicationScreen(std::optional<QString> initialRoleName,
                                                     std::shared_ptr<ImagePicker> picker, UploadImage upload,
                                                     QWidget *parent)
    : QWidget(parent), _initialRoleName(std::move(initialRoleName)),
      _picker(picker ? std::move(picker) : ImagePicker::fileDialog()),
      _upload(upload ? std::move(upload)
                     : [](PickedFile file) { return UploadService::instance().uploadFittedImage(std::move(file)); })
{
    setObjectName(QStringLiteral("identityApplicationScreen"));
    auto *body = new QWidget;
    _stack = new QStackedLayout(body);
    auto *loading = new QWidget;
    auto *centre = new QVBoxLayout(loading);
    auto *spinner = new ProgressRing(loading);
    spinner->setColor(AppColors::accent());
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    // The loading page goes in first and so has index 0; buildForm adds the form as index 1.
    // refresh selects the pages by these numbers.
    _stack->addWidget(loading);
    buildForm();
    IdentityPageParts::frame(this, QStringLiteral("身份认证"), body);
    refresh();
}

IdentityApplicationScreen::~IdentityApplicationScreen() = default;

void IdentityApplicationScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // exchange sets the flag and returns its old value, so the roles are requested on the first
    // show and not again when the screen is hidden and shown later.
    if (std::exchange(_started, true))
        return;
    startDetached(_loadRoles(), QStringLiteral("identity roles"));
}

// ---- Roles -----------------------------------------------------------------

QCoro::Task<> IdentityApplicationScreen::_loadRoles()
{
    QPointer<IdentityApplicationScreen> self(this);
    _rolesLoading = true;
    _error.reset();
    refresh();
    try {
        auto request = RoleService::instance().listRoles();
        const RawApiResponse answer = co_await std::move(request);
        if (!self)
            co_return;
        _rolesLoading = false;
        // An answer marked as successful whose body is not an object counts as a failure too,
        // because there is no role list to read from it.
        if (!answer.success || !answer.data || !answer.data->isObject()) {
            _error = apiFailureMessage(answer, QStringLiteral("身份列表加载失败"));
        } else {
            _roles.clear();
            for (const QJsonValue &element : answer.data->toObject().value(QLatin1String("roles")).toArray()) {
                const BusinessIdentityRole role = BusinessIdentityRole::fromJson(element.toObject());
                // An entry needs both a name, which is sent to the server, and a label, which the
                // menu shows; others are skipped. For an element that is not an object, toObject()
                // gave an empty object, so parsing it first does no harm.
                if (element.isObject() && !role.name.isEmpty() && !role.label.isEmpty())
                    _roles.append(role);
            }
            // The role asked for by the caller is preselected if the server offers it; otherwise
            // the first role is taken. With an empty list the selection stays as it was.
            const bool initialOffered =
                _initialRoleName && std::any_of(_roles.cbegin(), _roles.cend(), [this](const BusinessIdentityRole &r) {
                    return r.name == *_initialRoleName;
                });
            if (initialOffered)
                _selectedRoleName = _initialRoleName;
            else if (!_roles.isEmpty())
                _selectedRoleName = _roles.first().name;
        }
    } catch (...) {
        // Logging comes before the test of self because it needs no member of the screen, so the
        // failure is recorded even when the screen has closed.
        logLine(applicationTag, QStringLiteral("roles load failed (exception_type=")
                                    + errorTypeName(std::current_exception()) + QLatin1Char(')'));
        if (!self)
            co_return;
        _rolesLoading = false;
        _error = QStringLiteral("身份列表加载失败");
    }
    if (!self)
        co_return;
    // Reached after success and failure alike. The menu is filled from _roles, with the label as
    // text and the name as item data, and findData then turns the selected name back into an
    // index.
    _roleMenu->clear();
    for (const BusinessIdentityRole &role : std::as_const(_roles))
        _roleMenu->addItem(role.label, role.name);
    if (_selectedRoleName)
        _roleMenu->setCurrentIndex(_roleMenu->findData(*_selectedRoleName));
    refresh();
}

// ---- Proof pictures --------------------------------------------------------

QCoro::Task<> IdentityApplicationScreen::_pickProofImages()
{
    if (_submitting)
        co_return;
    // Tested before the dialog opens, so the user does not choose pictures that cannot be added.
    // The final trimming happens in takeProofImages, since the count can change while the dialog
    // is open.
    const qsizetype room = maxProofImages - _proofImages.size();
    if (room <= 0) {
        _error = QStringLiteral("最多只能上传 9 张证明图片");
        refresh();
        co_return;
    }
    QPointer<IdentityApplicationScreen> self(this);
    try {
        auto picking = _picker->pickMultiImage(this, proofQuality);
        const QList<PickedFile> picked = co_await std::move(picking);
        // An empty choice, as when the dialog is cancelled, leaves the pictures and any error line
        // untouched.
        if (!self || picked.isEmpty())
            co_return;
        // QWIDGETSIZE_MAX is 16777215, so in practice the width alone limits the size and tall
        // pictures are not shrunk for their height.
        QCoro::Task<ReadyPictures> readying = readyPictures(picked, QSize(proofWidth, QWIDGETSIZE_MAX), proofQuality);
        const ReadyPictures ready = co_await std::move(readying);
        if (self)
            takeProofImages(ready);
    } catch (...) {
        if (!self)
            co_return;
        _error = QStringLiteral("选择图片失败，请重试");
        refresh();
    }
}

// Files dropped from a file manager are taken as picked ones.
QCoro::Task<> IdentityApplicationScreen::_takeDroppedProofImages(QStringList paths)
{
    if (_submitting)
        co_return;
    QPointer<IdentityApplicationScreen> self(this);
    QCoro::Task<ReadyPictures> readying =
        readyDroppedPictures(std::move(paths), QSize(proofWidth, QWIDGETSIZE_MAX), proofQuality);
    const ReadyPictures ready = co_await std::move(readying);
    if (self)
        takeProofImages(ready);
}

// Those that are no picture are named in the error line; of the rest, as many as there is room
// for (the list may have changed while they were read) join the proof pictures.
void IdentityApplicationScreen::takeProofImages(const ReadyPictures &ready)
{
    // Replaces whatever error stood there before, so a batch without unreadable pictures also
    // clears an old message.
    _error = ready.unreadable.isEmpty() ? std::nullopt : std::optional<QString>(ready.unreadableText());
    const qsizetype left = maxProofImages - _proofImages.size();
    // With room for two and four ready pictures, the first two join and the rest are dropped. The
    // lower bound of 0 matters because mid() takes a negative length to mean everything up to the
    // end.
    _proofImages.append(ready.files.mid(0, qMax<qsizetype>(0, left)));
    refreshImages();
    refresh();
}

// The index is the position the picture had when its remove button was built. Rebuilding the
// thumbnails after the removal gives the remaining buttons their new positions: after removing 1
// of 0, 1, 2, the former 2 answers to 1.
void IdentityApplicationScreen::removeProofImage(int index)
{
    if (_submitting || index < 0 || index >= _proofImages.size())
        return;
    _proofImages.removeAt(index);
    refreshImages();
    refresh();
}

// Finds the button by the object name _buildPickedImage gave it. The result is null before the
// thumbnail area exists and for an index without a thumbnail, so callers must test it.
QWidget *IdentityApplicationScreen::removeControl(int index) const
{
    return _thumbnails ? _thumbnails->findChild<QWidget *>(QStringLiteral("proofRemove%1").arg(index)) : nullptr;
}

// ---- Submitting ------------------------------------------------------------

QStringList IdentityApplicationScreen::_splitLines(const QString &text)
{
    QStringList links;
    // Splits at line breaks and at both the ASCII and the full-width comma, then drops blank
    // pieces: "a, b", an empty line and "c" give a, b and c.
    for (const QString &piece : text.split(QRegularExpression(QStringLiteral("[\\n,，]")))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            links.append(trimmed);
    }
    return links;
}

// Takes the upload function and the pictures by value, so the coroutine works on its own snapshot
// and touches no member. It can therefore run on after the screen has closed. Uploads go one at a
// time, and the addresses come back in the order of the pictures.
QCoro::Task<QStringList> IdentityApplicationScreen::_uploadProofImages(UploadImage upload, QList<PickedFile> images)
{
    QStringList urls;
    const QString fallback = QStringLiteral("证明图片上传失败");
    for (qsizetype i = 0; i < images.size(); ++i) {
        auto uploading = upload(images.at(i));
        const UploadResponse answer = co_await std::move(uploading);
        const QString url = answer.success ? uploadedUrl(answer) : QString();
        // An answer without an address is a failure as well. The first failure throws and ends the
        // batch, so an application is never sent with only some of its pictures.
        if (url.isEmpty()) {
            const QString reason = apiFailureMessage(answer, fallback);
            const QString which = QStringLiteral("第 %1 张证明图片上传失败").arg(i + 1);
            // A reason equal to the fallback adds nothing and is left out. Otherwise it follows
            // the numbered text, counted from 1: index 2 with reason X reads "第 3 张证明图片上传失败：X".
            throw ProofImageUploadException(reason == fallback ? which : which + QStringLiteral("：") + reason);
        }
        urls.append(url);
    }
    co_return urls;
}

// Checks role and explanation, uploads the pictures, then sends the application. The entered
// values are copied into locals before the first wait, and the fields keep their contents
// afterwards, so a failed attempt can be repeated without typing again.
QCoro::Task<> IdentityApplicationScreen::_submit()
{
    if (_submitting)
        co_return;
    const std::optional<QString> roleName = _selectedRoleName;
    const QString text = _applicationText->toPlainText().trimmed();
    if (!roleName) {
        _error = QStringLiteral("请选择要认证的身份");
        refresh();
        co_return;
    }
    if (text.isEmpty()) {
        _error = QStringLiteral("请填写认证说明");
        refresh();
        co_return;
    }
    // Set before the first wait, so a second click returns at the top. refresh then locks the
    // inputs and shows the button as busy.
    _submitting = true;
    _error.reset();
    refresh();
    const QStringList links = _splitLines(_links->toPlainText());
    const QString contact = _contact->text().trimmed();
    const QString note = _note->toPlainText().trimmed();
    QPointer<IdentityApplicationScreen> self(this);
    try {
        auto uploading = _uploadProofImages(_upload, _proofImages);
        const QStringList urls = co_await std::move(uploading);
        if (!self)
            co_return;
        auto sending = RoleService::instance().applyIdentity(*roleName, text, urls, links, contact, note);
        const RawApiResponse answer = co_await std::move(sending);
        if (!self)
            co_return;
        _submitting = false;
        if (answer.success) {
            _submitted = true;
            SnackBarHost::of(this).show(SnackBarRequest{QStringLiteral("认证申请已提交，等待管理员审核")});
            Q_EMIT submitted();
        } else {
            _error = apiFailureMessage(answer, QStringLiteral("提交失败"));
        }
    } catch (const ProofImageUploadException &failure) {
        if (!self)
            co_return;
        _submitting = false;
        _error = failure.text;
    } catch (...) {
        logLine(applicationTag, QStringLiteral("submit failed (exception_type=")
                                    + errorTypeName(std::current_exception()) + QLatin1Char(')'));
        if (!self)
            co_return;
        _submitting = false;
        _error = QStringLiteral("提交失败，请稍后重试");
    }
    // Shared end of success, refusal and exception. Each of these has reset _submitting by now, so
    // this call unlocks the form and shows the pending card or the error.
    refresh();
}

// ---- Layout ----------------------------------------------------------------

void IdentityApplicationScreen::buildForm()
{
    auto *form = new ScrollingFormColumn(QMargins(16, 16, 16, 24), false);
    QVBoxLayout *column = form->column();
    column->setSpacing(0);
    _pendingCard = _buildPendingCard();
    column->addWidget(_pendingCard);
    auto *intro = new PlainLabel(
        QStringLiteral("认证通过后，身份仅作为公开展示标签使用，不影响发布作品权限。证明图片可选，最多上传 9 张。"));
    intro->setWordWrap(true);
    setFontStyle(intro, 13);
    followTheme(intro, [intro] { setTextColor(intro, AppColors::textSecondary()); });
    column->addWidget(intro);
    column->addSpacing(16);

    _roleMenu = new QComboBox;
    _roleMenu->setObjectName(QStringLiteral("identityRoleMenu"));
    styleEditor(_roleMenu);
    // activated fires when the user chooses an entry, not when setCurrentIndex is called, so
    // _loadRoles sets _selectedRoleName itself. An entry without a name clears the selection, and
    // _submit then asks for a role.
    connect(_roleMenu, &QComboBox::activated, this, [this](int index) {
        const QString name = _roleMenu->itemData(index).toString();
        _selectedRoleName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    });
    column->addWidget(_buildTextField(_roleMenu, QStringLiteral("申请身份")));

    _applicationText = multiLineEditor(5);
    column->addWidget(_buildTextField(_applicationText, QStringLiteral("认证说明")));
    _links = multiLineEditor(3);
    column->addWidget(_buildTextField(_links, QStringLiteral("作品/主页链接（每行一个，可选）")));
    column->addWidget(_buildProofImagesSection());
    _contact = new QLineEdit;
    styleEditor(_contact);
    column->addWidget(_buildTextField(_contact, QStringLiteral("联系方式（仅管理员审核使用，可选）")));
    _note = multiLineEditor(3);
    column->addWidget(_buildTextField(_note, QStringLiteral("补充说明（可选）")));

    _errorLine = new PlainLabel;
    _errorLine->setObjectName(QStringLiteral("identityApplicationError"));
    _errorLine->setWordWrap(true);
    setFontStyle(_errorLine, 14);
    setTextColor(_errorLine, QColor::fromRgba(0xFFF44336));
    column->addWidget(_errorLine);
    column->addSpacing(12);
    _submitButton = new PrimaryButton(QStringLiteral("提交认证申请"));
    _submitButton->setObjectName(QStringLiteral("identitySubmit"));
    _submitButton->setFixedHeight(48);
    connect(_submitButton, &QAbstractButton::clicked, this,
            [this] { startDetached(_submit(), QStringLiteral("identity application submit")); });
    column->addWidget(_submitButton);
    _stack->addWidget(form);
}

// The layout makes the returned widget the parent of the editor, so the editor is shown and
// destroyed together with its caption.
QWidget *IdentityApplicationScreen::_buildTextField(QWidget *editor, const QString &label)
{
    auto *field = new QWidget;
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(6);
    auto *caption = new PlainLabel(label, field);
    setFontStyle(caption, 13, QFont::DemiBold);
    followTheme(caption, [caption] { setTextColor(caption, AppColors::textSecondary()); });
    column->addWidget(caption);
    column->addWidget(editor);
    return field;
}

QWidget *IdentityApplicationScreen::_buildProofImagesSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    _imagesHeader = new PlainLabel(section);
    setFontStyle(_imagesHeader, 13, QFont::DemiBold);
    followTheme(_imagesHeader, [label = _imagesHeader] { setTextColor(label, AppColors::textSecondary()); });
    header->addWidget(_imagesHeader, 1);
    auto *icon = new SvgIconView(QStringLiteral("assets/icons/add_photo_alternate.svg"), QSize(18, 18),
                                 AppColors::accent(), section);
    header->addWidget(icon);
    _addImages = new TextButton(QStringLiteral("添加图片"), section);
    _addImages->setObjectName(QStringLiteral("identityAddImages"));
    connect(_addImages, &QAbstractButton::clicked, this,
            [this] { startDetached(_pickProofImages(), QStringLiteral("proof pictures")); });
    // Installed on the whole screen and not on this section, so pictures can be dropped anywhere
    // on the page.
    FileDropTarget::install(this, [this](const QStringList &paths) {
        startDetached(_takeDroppedProofImages(paths), QStringLiteral("dropped proof pictures"));
    });
    header->addWidget(_addImages);
    column->addLayout(header);
    _thumbnails = new QWidget(section);
    _thumbnailFlow = new FlowLayout(_thumbnails, 8);
    column->addWidget(_thumbnails);
    // Needs _thumbnails and _thumbnailFlow, so it runs after both are created. With no pictures
    // yet it hides the area.
    refreshImages();
    return section;
}

// The holder is 6 pixels larger than the thumbnail each way, 84 × 84. The thumbnail sits at (0, 6)
// and the 20 pixel button at x = 78 - 14 = 64, so the button ends at the right edge of the holder
// and overlaps the corner of the picture.
QWidget *IdentityApplicationScreen::_buildPickedImage(int index)
{
    auto *holder = new QWidget;
    holder->setFixedSize(thumbSide + 6, thumbSide + 6);
    auto *thumbnail = new ProofThumbnail(_proofImages.at(index), holder);
    thumbnail->move(0, 6);
    auto *remove = new QPushButton(holder);
    remove->setObjectName(QStringLiteral("proofRemove%1").arg(index));
    remove->setFixedSize(20, 20);
    remove->setToolTip(QStringLiteral("移除"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 10px; background: rgba(0, 0, 0, 170); }"));
    remove->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), QSize(14, 14), Qt::white, 2.0)));
    remove->setIconSize(QSize(14, 14));
    remove->move(thumbSide - 14, 0);
    // Set here too, because thumbnails may be rebuilt while a submission is running and new
    // buttons would otherwise start out enabled.
    remove->setEnabled(!_submitting);
    connect(remove, &QPushButton::clicked, this, [this, index] { removeProofImage(index); });
    return holder;
}

QWidget *IdentityApplicationScreen::_buildPendingCard()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("identityPendingCard"));
    // The selector names this one object, so the tint and the rounding do not spread to the icon
    // and label inside the card.
    card->setStyleSheet(QStringLiteral("#identityPendingCard { background: rgba(29, 155, 240, 26); "
                                       "border-radius: 14px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(
        new SvgIconView(QStringLiteral("assets/icons/schedule.svg"), QSize(20, 20), AppColors::accent(), card), 0,
        Qt::AlignTop);
    auto *text = new PlainLabel(QStringLiteral("认证申请已提交，等待管理员审核。审核结果会在消息通知中更新。"), card);
    text->setWordWrap(true);
    setFontStyle(text, 14);
    followTheme(text, [text] { setTextColor(text, AppColors::textPrimary()); });
    row->addWidget(text, 1);
    // The card is wrapped so that the gap of 14 below it belongs to the returned widget. Hiding
    // that widget removes the gap along with the card.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 14);
    column->addWidget(card);
    return holder;
}

// Builds the thumbnails anew from _proofImages, which reads each picture again. Call it when the
// list changes; for a mere change of state refresh is enough.
void IdentityApplicationScreen::refreshImages()
{
    while (QLayoutItem *item = _thumbnailFlow->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted, the widget first because it
        // is reached through the item.
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < _proofImages.size(); ++i)
        _thumbnailFlow->addWidget(_buildPickedImage(i));
    _thumbnails->setVisible(!_proofImages.isEmpty());
}

// Can be called at any time after buildForm and changes no state of its own. It expects the
// thumbnails to match _proofImages already, so refreshImages goes first when the list has changed.
void IdentityApplicationScreen::refresh()
{
    _stack->setCurrentIndex(_rolesLoading ? 0 : 1);
    _pendingCard->setVisible(_submitted);
    _imagesHeader->setText(QStringLiteral("证明图片（可选，%1/%2）").arg(_proofImages.size()).arg(maxProofImages));
    // Stays disabled when no roles were loaded, since there is nothing to choose from.
    _roleMenu->setEnabled(!_submitting && !_roles.isEmpty());
    for (QWidget *field : {static_cast<QWidget *>(_applicationText), static_cast<QWidget *>(_links),
                           static_cast<QWidget *>(_contact), static_cast<QWidget *>(_note)})
        field->setEnabled(!_submitting);
    _addImages->setEnabled(!_submitting);
    for (int i = 0; i < _proofImages.size(); ++i)
        if (QWidget *remove = removeControl(i))
            remove->setEnabled(!_submitting);
    _errorLine->setText(_error.value_or(QString()));
    // Without an error the line is hidden and not just emptied, so it takes up no height above the
    // button.
    _errorLine->setVisible(_error.has_value());
    _submitButton->setBusy(_submitting);
}
