/*
 * Declares a two-step form widget whose state sits in its own members: the step, the chosen
 * policy, and for the avatar and the cover a preview, an uploading flag and an address. The
 * getters hand out that state and the live child widgets, while setStep and choosePolicy are the
 * public way to move the form on. The private picture coroutines share one set of signatures for
 * both pictures, told apart by the avatar flag.
 */
#pragma once

#include "utils/picture_fit.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class AppBar;
// A forward declaration is enough for the shared_ptr member, because shared_ptr stores its deleter
// when the pointer is made.
class ImagePicker;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// Creates a community in two steps: the basics (avatar, name, description,
// rules, cover picture), then the join policy. Pictures are uploaded as soon
// as they are picked, so creating sends only their addresses; after success
// the screen replaces itself with the new community's page. UI thread only;
// every awaited step checks that the screen still exists.
class CommunityCreateScreen : public QWidget {
    Q_OBJECT
public:
    struct PolicyOption {
        QString value;
        QString label;
        QString desc;
    };
    static const QList<PolicyOption> &joinPolicyOptions();
    static constexpr int nameLimit = 64;
    static constexpr int descriptionLimit = 200;

    // The picker is shared with the caller, who may keep a reference; leaving it out passes null.
    explicit CommunityCreateScreen(QWidget *parent = nullptr, std::shared_ptr<ImagePicker> picker = nullptr);
    ~CommunityCreateScreen() override;

    int step() const { return _step; }
    const QString &joinPolicy() const { return _joinPolicy; }
    bool isSubmitting() const { return _submitting; }
    bool isAvatarUploading() const { return _avatarUploading; }
    bool isCoverUploading() const { return _coverUploading; }
    // This and the getters below that return references point into the screen: copy the value if
    // it must outlive the screen or a later change.
    const std::optional<QString> &avatarUrl() const { return _avatarUrl; }
    const std::optional<QString> &bannerUrl() const { return _bannerUrl; }
    const std::optional<QByteArray> &avatarPreview() const { return _avatarPreview; }
    QLineEdit *nameField() const { return _name; }
    QPlainTextEdit *descriptionField() const { return _description; }
    QPlainTextEdit *rulesField() const { return _rules; }
    QPushButton *barAction() const { return _barAction; }
    QPushButton *continueButton() const { return _continue; }
    QPushButton *createButton() const { return _create; }
    QPushButton *avatarButton() const { return _avatarButton; }
    QPushButton *coverButton() const { return _coverButton; }
    QWidget *policyCard(int index) const;
    void setStep(int step);
    void choosePolicy(const QString &value);

private:
    QCoro::Task<> _pickCommunityImage(bool avatar);
    // Coroutine arguments are taken by value so that they live in the frame across a suspension; a
    // reference could dangle.
    QCoro::Task<> _takeDroppedImage(bool avatar, QString path);
    QCoro::Task<> _useCommunityImage(bool avatar, QByteArray bytes, QString fileName);
    QCoro::Task<std::optional<NamedPicture>> _fitCommunityImage(NamedPicture picked, bool avatar);
    void _refreshNameState();
    void refreshPictures();
    void refreshPolicies();
    QWidget *_buildStepProgress();
    QWidget *_buildStep1();
    QWidget *_buildStep2();
    void _showSnackBar(const QString &text);

    std::shared_ptr<ImagePicker> _picker;
    // Pointers without an initializer, such as this one, must be set by the constructor before
    // anything reads them; those that start as nullptr can be tested.
    QLineEdit *_name;
    QPlainTextEdit *_description;
    QPlainTextEdit *_rules;
    QString _joinPolicy = QStringLiteral("approval");
    bool _submitting = false;
    bool _avatarUploading = false;
    bool _coverUploading = false;
    // Counts from 1, while QStackedWidget numbers its pages from 0.
    int _step = 1;
    std::optional<QByteArray> _avatarPreview;
    std::optional<QByteArray> _coverPreview;
    QImage _avatarShown; // small copies of the previews
    QImage _coverShown;
    // No value means no address is held, which differs from holding an empty string.
    std::optional<QString> _avatarUrl;
    std::optional<QString> _bannerUrl;
    AppBar *_bar;
    QPushButton *_barAction;
    QPushButton *_continue = nullptr;
    QPushButton *_create = nullptr;
    QPushButton *_avatarButton = nullptr;
    QPushButton *_coverButton = nullptr;
    QStackedWidget *_steps;
    QWidget *_progress = nullptr;
    QList<QWidget *> _policyCards;
    bool _canContinue() const;
    QCoro::Task<> _pickCommunityAvatar();
    QCoro::Task<> _pickCommunityCover();
    QCoro::Task<> _submit();
};
