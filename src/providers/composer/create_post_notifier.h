#pragma once

#include "models/post.h"
#include "models/user.h"
#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "providers/composer/composer_draft_store.h"
#include "providers/composer/create_post_state.h"

#include <QJsonValue>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

// The state of one opening of the post composer: a new post (optionally in a
// community, optionally quoting a post) or an edit of an existing post's text
// and audience. A new post keeps the signed-in user's draft, uploads its
// pictures one after the other, creates the post and hands it to the
// timelines; an edit sends the text and the audience only.
//
// UI thread only. The screen owns the notifier and disposes it when it
// closes: from then on no running step changes the state, no further picture
// is uploaded, and a create request already under way still completes, hands
// its post on and clears the draft.
class CreatePostNotifier : public StateNotifier<CreatePostState> {
    Q_OBJECT
public:
    // What the composer was opened for; editingPost comes alone.
    struct Target {
        std::optional<qint64> communityId{};
        std::optional<QString> communityName{};
        std::optional<Post> editingPost{};
        std::optional<Post> quotedPost{};
    };

    struct Environment {
        // The store of the drafts; none: no draft is kept.
        std::function<std::shared_ptr<PreferencesStore>()> preferences{};
        std::function<std::shared_ptr<const User>()> currentUser{};
        // Hands a created post to the timelines; called even when the screen is gone.
        std::function<void(const Post &)> announceCreated{};
        const Clock *clock = &Clock::system();
    };

    enum class Outcome { None, Created, Saved };
    struct SubmitResult {
        Outcome outcome = Outcome::None;
        std::optional<Post> post{}; // the created or edited post
    };

    CreatePostNotifier(Target target, Environment environment, QObject *parent = nullptr);

    const Target &target() const { return _target; }
    bool isEditing() const { return _target.editingPost.has_value(); }
    bool hasComposerContent() const;
    bool canSubmitPost() const;
    // Why the post cannot be published now, in the user's words; empty when it can.
    QString submitBlockedReason() const;

    // Edit mode: the edited post's text and audience. Create mode: starts the
    // draft restore and the default audience side by side.
    void start();

    void setText(const QString &text);
    void chooseVisibility(const QString &value);
    void setDisplayRoleType(const std::optional<QString> &roleType);
    void setDeleteMode(bool on);
    // Appends as many of the pictures as there is room for, first ones first.
    void appendImages(const QList<PickedFile> &files, const QList<QByteArray> &bytes);
    void removeImageAt(int index);
    // `newIndex` is a slot between entries, as a drag reports it.
    void reorderImage(int oldIndex, int newIndex);

    QCoro::Task<> restoreDraft();
    // Takes the text and the pictures as they are when called.
    QCoro::Task<> saveDraft();
    QCoro::Task<> clearDraft();
    QCoro::Task<> loadDefaultVisibility();
    QCoro::Task<SubmitResult> submitPost();

    // The URL of an upload answer: "url", "image_url", "video_url", else
    // "file_url" of a map; any other value as text.
    static std::optional<QString> extractUrl(const std::optional<QJsonValue> &data);
    // The label at the role's position in the user's roles, when there is one.
    static std::optional<QString> roleLabelFor(const User &user, const QString &roleType);

private:
    using Change = std::function<void(CreatePostState &)>;

    void patch(const Change &change);
    std::optional<ComposerDraftStore> draftStore() const;
    QCoro::Task<SubmitResult> updatePost(QString content);
    void fail(const QString &errorText);

    Target _target;
    Environment _environment;
};
