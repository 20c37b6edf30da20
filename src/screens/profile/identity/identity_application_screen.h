#pragma once

#include "models/business_identity_role.h"
#include "platform/system/picked_file.h"
#include "services/api/presigned_upload.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class ImagePicker;
struct ReadyPictures;
class PlainLabel;
class PrimaryButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedLayout;
class TextButton;
class FlowLayout;

// The form on which the signed-in user applies for an identity role: the
// role, a statement, links, up to 9 proof pictures, a contact and a note.
// Submitting uploads the pictures one after the other (the first failure
// names the picture and stops everything: nothing is sent) and then sends the
// application; the form stays as it was, so a second press sends another
// application. Every failure shows in the one red line above the button.
// Answers nothing when it closes; `submitted` tells a page below it that an
// application was sent.
class IdentityApplicationScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxProofImages = 9;

    using UploadImage = std::function<QCoro::Task<UploadResponse>(PickedFile file)>;

    explicit IdentityApplicationScreen(std::optional<QString> initialRoleName = std::nullopt,
                                       std::shared_ptr<ImagePicker> picker = nullptr, UploadImage upload = {},
                                       QWidget *parent = nullptr);
    ~IdentityApplicationScreen() override;

    const std::optional<QString> &initialRoleName() const { return _initialRoleName; }
    const QList<BusinessIdentityRole> &roles() const { return _roles; }
    const std::optional<QString> &selectedRoleName() const { return _selectedRoleName; }
    const QList<PickedFile> &proofImages() const { return _proofImages; }
    bool isLoadingRoles() const { return _rolesLoading; }
    bool isSubmitting() const { return _submitting; }
    bool isSubmitted() const { return _submitted; }
    const std::optional<QString> &error() const { return _error; }

    QComboBox *roleMenu() const { return _roleMenu; }
    QPlainTextEdit *applicationField() const { return _applicationText; }
    QPlainTextEdit *linksField() const { return _links; }
    QLineEdit *contactField() const { return _contact; }
    QPlainTextEdit *noteField() const { return _note; }
    PrimaryButton *submitButton() const { return _submitButton; }
    TextButton *addImagesButton() const { return _addImages; }
    // The remove control of the picked picture at `index`, or null.
    QWidget *removeControl(int index) const;
    void removeProofImage(int index);

Q_SIGNALS:
    void submitted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The stored addresses of the pictures, uploaded one after the other.
    static QCoro::Task<QStringList> _uploadProofImages(UploadImage upload, QList<PickedFile> images);
    QWidget *_buildTextField(QWidget *editor, const QString &label);
    QWidget *_buildProofImagesSection();
    QWidget *_buildPickedImage(int index);
    QWidget *_buildPendingCard();
    void buildForm();
    void refresh();
    void refreshImages();

    std::optional<QString> _initialRoleName;
    std::shared_ptr<ImagePicker> _picker;
    UploadImage _upload;
    QList<BusinessIdentityRole> _roles;
    QList<PickedFile> _proofImages;
    std::optional<QString> _selectedRoleName;
    bool _rolesLoading = true;
    bool _submitting = false;
    bool _submitted = false;
    std::optional<QString> _error;
    bool _started = false;

    QStackedLayout *_stack = nullptr;
    QWidget *_pendingCard = nullptr;
    QComboBox *_roleMenu = nullptr;
    QPlainTextEdit *_applicationText = nullptr;
    QPlainTextEdit *_links = nullptr;
    QLineEdit *_contact = nullptr;
    QPlainTextEdit *_note = nullptr;
    PlainLabel *_imagesHeader = nullptr;
    TextButton *_addImages = nullptr;
    QWidget *_thumbnails = nullptr;
    FlowLayout *_thumbnailFlow = nullptr;
    PlainLabel *_errorLine = nullptr;
    PrimaryButton *_submitButton = nullptr;
    QCoro::Task<> _loadRoles();
    QCoro::Task<> _pickProofImages();
    QCoro::Task<> _takeDroppedProofImages(QStringList paths);
    void takeProofImages(const ReadyPictures &ready);
    QCoro::Task<> _submit();
    // The links of the text: split at line breaks and both kinds of comma, trimmed, blanks dropped.
    static QStringList _splitLines(const QString &text);
    friend class IdentityApplicationScreenTestAccess;
};
