#pragma once

#include "models/post.h"
#include "platform/providers/provider_subscription.h"
#include "platform/ui/text/plain_label.h"
#include "providers/composer/create_post_notifier.h"

#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcorotask.h>

class ComposerImageStrip;
class DataLayer;
class ComposerPostOptions;
class ComposerTextField;
class ComposerToolbarButton;
class ImagePicker;
class ProgressRing;
class QAbstractButton;
class QProgressBar;
class QPushButton;
class QToolButton;

// The full-screen composer: a new post (optionally into a community,
// optionally quoting a post) or an edit of a post's text and audience. It
// shows the author, the audience and identity choices, the text with its
// count, the picked pictures, the upload progress and the last failure, and
// under them the toolbar (pictures, mention, topic, emoji). Its state lives
// in a CreatePostNotifier it owns. It closes with true after a new post was
// created, with the updated Post after an edit was saved, and with nothing
// when the user closed it (a new post then keeps its draft).
class CreatePostScreen : public QWidget {
    Q_OBJECT
public:
    explicit CreatePostScreen(std::optional<qint64> communityId = std::nullopt,
                              std::optional<QString> communityName = std::nullopt,
                              std::optional<Post> quotedPost = std::nullopt, QWidget *parent = nullptr);
    explicit CreatePostScreen(CreatePostNotifier::Target target, QWidget *parent = nullptr);
    ~CreatePostScreen() override;

    static CreatePostScreen *forEditing(const Post &post);
    // Edits one of the user's own posts, from its page or from its card in a
    // list: the composer opens on the post above `from`; once it saved, the
    // kept copy of the post's page and every list showing the post take the
    // edit. The edited post, or nothing when the composer closed without
    // saving or `from` is on no navigator.
    static QCoro::Task<std::optional<Post>> editOwnPost(QWidget *from, Post post, DataLayer &cache);

    const std::optional<qint64> &communityId() const { return _notifier->target().communityId; }
    const std::optional<QString> &communityName() const { return _notifier->target().communityName; }
    const std::optional<Post> &quotedPost() const { return _notifier->target().quotedPost; }
    const std::optional<Post> &editingPost() const { return _notifier->target().editingPost; }

    // Where pictures are picked from (the desktop's file dialog unless replaced).
    void setImagePicker(std::shared_ptr<ImagePicker> picker);
    CreatePostNotifier *notifier() const { return _notifier; }

    ComposerTextField *textField() const { return _text; }
    QPushButton *submitButton() const { return _submit; }
    QToolButton *closeButton() const { return _close; }
    ComposerToolbarButton *imageButton() const { return _imageButton; }
    ComposerToolbarButton *mentionButton() const { return _mentionButton; }
    ComposerToolbarButton *topicButton() const { return _topicButton; }
    ComposerToolbarButton *emojiButton() const { return _emojiButton; }
    QWidget *toolbar() const { return _toolbar; }
    QLabel *counter() const { return _counter; }
    QProgressBar *progressBar() const { return _progress; }
    QLabel *statusLabel() const { return _status; }
    QLabel *errorLabel() const { return _error; }
    ComposerImageStrip *imageStrip() const { return _strip; }
    ComposerPostOptions *postOptions() const { return _options; }
    QWidget *quotedPreview() const { return _quoted; }
    // `inserted` goes in at the caret and the text field takes the focus.
    void insertAtCaret(const QString &inserted);

Q_SIGNALS:
    // Right before the screen asks its navigator to close it.
    void finished(const QVariant &result);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    QWidget *buildTopBar();
    QWidget *buildAuthorRow();
    QWidget *buildToolbar();
    void render();
    void renderAuthor();
    void applyColours();
    void finish(const QVariant &result);
    // The window closes or the application quits with the composer open: the text and pictures are kept.
    void keepDraft();
    void applyEdit(const QString &text, int caret);
    std::shared_ptr<const User> currentUser() const;

    CreatePostNotifier *_notifier;
    std::shared_ptr<ImagePicker> _picker;
    ProviderSubscription _userSubscription;
    bool _started = false;
    bool _finished = false;

    QToolButton *_close = nullptr;
    QPushButton *_submit = nullptr;
    ProgressRing *_submitSpinner = nullptr;
    QWidget *_topBar = nullptr;
    QWidget *_avatarSlot = nullptr;
    QWidget *_avatar = nullptr;
    PlainLabel *_displayName = nullptr;
    PlainLabel *_username = nullptr;
    QWidget *_communityBanner = nullptr;
    ComposerPostOptions *_options = nullptr;
    ComposerTextField *_text = nullptr;
    QWidget *_quoted = nullptr;
    ComposerImageStrip *_strip = nullptr;
    QProgressBar *_progress = nullptr;
    PlainLabel *_status = nullptr;
    PlainLabel *_error = nullptr;
    QWidget *_toolbar = nullptr;
    ComposerToolbarButton *_imageButton = nullptr;
    ComposerToolbarButton *_mentionButton = nullptr;
    ComposerToolbarButton *_topicButton = nullptr;
    ComposerToolbarButton *_emojiButton = nullptr;
    QLabel *_counter = nullptr;
    QCoro::Task<> _pickImages();
    QCoro::Task<> addPastedPicture(QImage picture);
    QCoro::Task<> addDroppedFiles(QStringList paths);
    void _showEmojiPicker();
    void _showMentionPicker();
    void _showTopicPicker();
    void _submitPost();
    void _previewImage(int index);
    // The close button: a new post keeps its draft.
    void _closeScreen();
    friend class CreatePostScreenTestAccess;
};
