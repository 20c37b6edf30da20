/*
 * Carries the composer from opening to a created or saved post. start fills the state from the
 * edited post, or from the draft and the default audience, and later changes go through patch.
 * submitPost checks for content, then either hands over to updatePost or reads, compresses and
 * uploads the pictures one by one before it creates the post. Coroutines here hold a QPointer and
 * ask shown again after a wait, because the notifier can close or vanish while they are suspended.
 * A failed publish saves the draft before it shows its error, while a successful one announces the
 * post before it clears the draft.
 */
#include "providers/composer/create_post_notifier.h"

#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "services/api/api_client.h"
#include "services/api/api_failure_message.h"
#include "services/api/auth/auth_service.h"
#include "services/api/posts/post_service.h"
#include "services/api/unsupported_image_format_error.h"
#include "services/api/upload_service.h"
#include "utils/app_date_utils.h"
#include "utils/picture_fit.h"

#include <QJsonObject>
#include <QPointer>

#include <exception>

namespace {

const QString postImageUploadPath = QStringLiteral("/upload/post/image");
const QString draftSavedSuffix = QStringLiteral("（草稿已保存）");
const QString noContentText = QStringLiteral("帖子内容、媒体或引用不能为空");

// True while the object exists and is still mounted. The answer holds only until the next
// co_await, so it has to be asked again after each one before the notifier is touched.
bool shown(const QPointer<CreatePostNotifier> &notifier)
{
    return notifier && notifier->mounted();
}

QString uploadFailureText(int position, const QString &message)
{
    return QStringLiteral("第 ") + QString::number(position) + QStringLiteral(" 张图片上传失败：") + message
           + draftSavedSuffix;
}

QString jsonText(const QJsonValue &value)
{
    // QJsonValue::toString gives an empty string for a number, so other types go through QVariant:
    // 12 becomes "12".
    return value.isString() ? value.toString() : value.toVariant().toString();
}

QDateTime beijingNow(const Clock &clock)
{
    return clock.now().toOffsetFromUtc(AppDateUtils::beijingOffsetSeconds);
}

// The post a create answer holds: {"post": {...}} or the post itself.
std::optional<Post> postFromReply(const std::optional<QJsonValue> &data)
{
    if (!data || !data->isObject())
        return std::nullopt;
    const QJsonObject map = data->toObject();
    // The wrapper is looked for first, and a bare object must hold an "id" to count as a post. An
    // answer with neither gives nothing, and submitPost then builds a local post.
    if (map.contains(QLatin1String("post")))
        return Post::fromJson(map.value(QLatin1String("post")).toObject());
    if (map.contains(QLatin1String("id")))
        return Post::fromJson(map);
    return std::nullopt;
}

} // namespace

CreatePostNotifier::CreatePostNotifier(Target target, Environment environment, QObject *parent)
    : StateNotifier<CreatePostState>(CreatePostState{}), _target(std::move(target)),
      _environment(std::move(environment))
{
    setParent(parent);
}

bool CreatePostNotifier::hasComposerContent() const
{
    if (!state().text.trimmed().isEmpty() || !state().pickedFiles.isEmpty())
        return true;
    // An edited post may lose all its text only if it has media. A quoted post counts as content
    // for a new post, not for an edit.
    if (_target.editingPost)
        return _target.editingPost->hasMedia();
    return _target.quotedPost.has_value();
}

bool CreatePostNotifier::canSubmitPost() const
{
    return submitBlockedReason().isEmpty();
}

// The first reason that applies wins: a running publish, then missing content, then length. The
// length is that of the untrimmed text, so 499 letters and two spaces are 501 and blocked.
// submitPost repeats only the content check, so the other two must be asked for here before
// calling it.
QString CreatePostNotifier::submitBlockedReason() const
{
    if (state().submitting)
        return state().uploadStatusText();
    if (!hasComposerContent())
        return noContentText;
    if (state().overLimit())
        return QStringLiteral("内容不能超过 %1 字").arg(CreatePostState::maxCharacters);
    return {};
}

void CreatePostNotifier::start()
{
    if (const std::optional<Post> &post = _target.editingPost) {
        const QString text = post->content.value_or(QString());
        const QString visibility = normalizePostVisibilityForEdit(post->visibility, post->isPublic);
        patch([&](CreatePostState &next) {
            next.text = text;
            next.visibility = visibility;
        });
        // An edit stops here, so neither a stored draft nor the default audience can replace the
        // post's own values.
        return;
    }
    // The two tasks may end in either order: one sets text and pictures, the other the audience.
    startDetached(restoreDraft(), QStringLiteral("composer draft"));
    startDetached(loadDefaultVisibility(), QStringLiteral("composer visibility"));
}

void CreatePostNotifier::setText(const QString &text)
{
    if (text != state().text)
        patch([&](CreatePostState &next) { next.text = text; });
}

void CreatePostNotifier::chooseVisibility(const QString &value)
{
    // The flag is set together with the value, because loadDefaultVisibility reads it to leave the
    // user's choice alone when its answer comes late.
    patch([&](CreatePostState &next) {
        next.visibilityChosen = true;
        next.visibility = value;
    });
}

void CreatePostNotifier::setDisplayRoleType(const std::optional<QString> &roleType)
{
    patch([&](CreatePostState &next) { next.displayRoleType = roleType; });
}

void CreatePostNotifier::setDeleteMode(bool on)
{
    patch([&](CreatePostState &next) { next.deleteMode = on; });
}

void CreatePostNotifier::appendImages(const QList<PickedFile> &files, const QList<QByteArray> &bytes)
{
    const qsizetype room = CreatePostState::maxImages - state().pickedFiles.size();
    // The shortest of files, bytes and free places decides, which keeps both lists aligned. With 7
    // pictures picked and 4 offered, room is 2 and the first 2 are taken.
    const qsizetype taken = qMin(qMin(files.size(), bytes.size()), qMax<qsizetype>(room, 0));
    if (taken == 0)
        return;
    patch([&](CreatePostState &next) {
        next.pickedFiles.append(files.mid(0, taken));
        next.imageBytes.append(bytes.mid(0, taken));
    });
}

void CreatePostNotifier::removeImageAt(int index)
{
    if (index < 0 || index >= state().pickedFiles.size())
        return;
    patch([&](CreatePostState &next) {
        next.pickedFiles.removeAt(index);
        next.imageBytes.removeAt(index);
    });
}

void CreatePostNotifier::reorderImage(int oldIndex, int newIndex)
{
    const int count = int(state().pickedFiles.size());
    if (oldIndex < 0 || oldIndex >= count)
        return;
    // Taking the entry out moves every later slot down by one. In A B C, moving index 0 to slot 3
    // gives newIndex 2, and A put back into B C at 2 makes B C A.
    if (oldIndex < newIndex)
        --newIndex;
    // Keeps a slot outside the list from becoming an invalid insert position. The count is at
    // least 1 here, since oldIndex passed its check.
    newIndex = qBound(0, newIndex, count - 1);
    patch([&](CreatePostState &next) {
        next.pickedFiles.insert(newIndex, next.pickedFiles.takeAt(oldIndex));
        next.imageBytes.insert(newIndex, next.imageBytes.takeAt(oldIndex));
    });
}

// User and store are asked for on each call, so a draft belongs to whoever is signed in at that
// moment. Without either of them, restoring, saving and clearing a draft quietly do nothing.
std::optional<ComposerDraftStore> CreatePostNotifier::draftStore() const
{
    const std::shared_ptr<const User> user = _environment.currentUser ? _environment.currentUser() : nullptr;
    std::shared_ptr<PreferencesStore> preferences = _environment.preferences ? _environment.preferences() : nullptr;
    if (!user || !preferences)
        return std::nullopt;
    return ComposerDraftStore(std::move(preferences), user->id);
}

QCoro::Task<> CreatePostNotifier::restoreDraft()
{
    const std::optional<ComposerDraftStore> store = draftStore();
    if (!store)
        co_return;
    QPointer<CreatePostNotifier> self(this);
    QCoro::Task<ComposerDraftStore::Restored> restoring = store->restore();
    const ComposerDraftStore::Restored draft = co_await std::move(restoring);
    if (!shown(self))
        co_return;
    // The user may have typed or picked meanwhile: a stored text replaces the
    // text only when there is one, stored pictures go after the picked ones.
    if (!draft.text.isEmpty())
        self->setText(draft.text);
    // appendImages applies the picture limit again: with 8 already picked and 3 restored, only the
    // first restored one is added.
    self->appendImages(draft.files, draft.bytes);
}

QCoro::Task<> CreatePostNotifier::saveDraft()
{
    const std::optional<ComposerDraftStore> store = draftStore();
    if (!store)
        co_return;
    // Paths and text are collected before the first wait, so later edits don't get into this save.
    // The bytes are not stored, and restoring reads the pictures again from their paths. An empty
    // composer removes the stored draft.
    QStringList paths;
    for (const PickedFile &file : state().pickedFiles)
        paths.append(file.path());
    QCoro::Task<> saving = store->save(state().text.trimmed(), paths);
    co_await std::move(saving);
}

QCoro::Task<> CreatePostNotifier::clearDraft()
{
    const std::optional<ComposerDraftStore> store = draftStore();
    if (!store)
        co_return;
    QCoro::Task<> clearing = store->clear();
    co_await std::move(clearing);
}

QCoro::Task<> CreatePostNotifier::loadDefaultVisibility()
{
    QPointer<CreatePostNotifier> self(this);
    // Stays empty when the request throws, is refused or names no preference, and the audience
    // then becomes "public".
    std::optional<QString> preferred;
    try {
        QCoro::Task<RawApiResponse> asking = AuthService::instance().getPrivacy();
        const RawApiResponse reply = co_await std::move(asking);
        if (reply.success && reply.data && reply.data->isObject()) {
            const QJsonValue value = reply.data->toObject().value(QLatin1String("post_default_visibility"));
            if (!value.isUndefined() && !value.isNull())
                preferred = jsonText(value);
        }
    } catch (const std::exception &) {
    }
    // The flag is tested after the wait because the user may open the audience menu while the
    // request runs.
    if (!shown(self) || self->state().visibilityChosen)
        co_return;
    // Both spellings mean "friends" here. An empty optional equals neither, so it ends up as
    // "public", like any other value.
    const bool friends = preferred == QLatin1String("friends") || preferred == QLatin1String("friends_only");
    self->patch([&](CreatePostState &next) {
        next.visibility = friends ? QStringLiteral("friends") : QStringLiteral("public");
    });
}

// Ends the running publish and shows the reason in one state change. Text and pictures stay, so
// the user can try again.
void CreatePostNotifier::fail(const QString &errorText)
{
    patch([&](CreatePostState &next) {
        next.submitting = false;
        next.errorText = errorText;
    });
}

QCoro::Task<CreatePostNotifier::SubmitResult> CreatePostNotifier::submitPost()
{
    // The trimmed text is what gets sent; the text in the state keeps its spaces.
    const QString content = state().text.trimmed();
    if (!hasComposerContent()) {
        patch([](CreatePostState &next) { next.errorText = noContentText; });
        co_return SubmitResult{};
    }
    if (isEditing()) {
        QCoro::Task<SubmitResult> saving = updatePost(content);
        co_return co_await std::move(saving);
    }
    const std::shared_ptr<const User> user = _environment.currentUser ? _environment.currentUser() : nullptr;
    if (!user) {
        patch([](CreatePostState &next) { next.errorText = QStringLiteral("请先登录"); });
        co_return SubmitResult{};
    }
    // A copy, because the loops below use its indexes across waits, and a picture removed
    // meanwhile would shift the live list.
    const QList<PickedFile> files = state().pickedFiles;
    // The counters restart at zero so that a second try does not begin with the progress of the
    // failed one.
    patch([&](CreatePostState &next) {
        next.submitting = true;
        next.uploadProgress = 0.0;
        next.uploadedCount = 0;
        next.imageTotal = int(files.size());
        next.errorText.reset();
    });

    // Everything the end of a publish needs once the screen may be gone.
    QPointer<CreatePostNotifier> self(this);
    const Environment environment = _environment;
    const Target target = _target;
    const QString visibility = state().visibility;
    const std::optional<QString> roleType = state().displayRoleType;
    // Bound to the user who started the publish and independent of the notifier, so the draft can
    // still be cleared after the screen is gone. clearDraft would need a living notifier and would
    // ask for the current user again.
    const ComposerDraftStore draft(environment.preferences ? environment.preferences() : nullptr, user->id);

    // Every picture is read before the first one goes up: one that is no picture stops the post, named,
    // with the draft saved as any failed publish saves it.
    const QList<QByteArray> pictures = state().imageBytes;
    for (int index = 0; index < files.size(); ++index) {
        // value() gives an empty array for an index without bytes, where at() would go out of
        // range.
        QCoro::Task<bool> checking = isReadablePicture(pictures.value(index));
        const bool readable = co_await std::move(checking);
        if (!shown(self))
            co_return SubmitResult{};
        if (!readable) {
            QCoro::Task<> saving = self->saveDraft();
            co_await std::move(saving);
            // Saving the draft is a wait too, so the screen may have closed since the check above.
            if (shown(self))
                self->fail(UnreadablePictureError(files.at(index).name()).userText() + draftSavedSuffix);
            co_return SubmitResult{};
        }
    }

    // C++ does not allow co_await inside a catch handler. The handlers therefore only keep the
    // message, and the draft is saved after the try block.
    std::optional<QString> failure; // what an exception said
    try {
        QStringList urls;
        for (int index = 0; index < files.size(); ++index) {
            if (!shown(self))
                co_return SubmitResult{};
            const int position = index + 1;
            std::optional<PickedFile> compressed;
            // Carries the message out of the handler for the same reason: saving the draft has to
            // wait.
            std::optional<QString> unsupported;
            try {
                QCoro::Task<PickedFile> compressing = UploadService::_compressPostImage(files.at(index));
                compressed = co_await std::move(compressing);
            } catch (const UnsupportedImageFormatError &error) {
                unsupported = QString::fromUtf8(error.what());
            }
            if (unsupported) {
                if (shown(self)) {
                    QCoro::Task<> saving = self->saveDraft();
                    co_await std::move(saving);
                }
                if (shown(self))
                    self->fail(uploadFailureText(position, *unsupported));
                co_return SubmitResult{};
            }
            QCoro::Task<QByteArray> reading = compressed->readAsBytes();
            const QByteArray bytes = co_await std::move(reading);
            // Only the last part of a Windows path is sent as the name: "C:\pics\a.jpg" gives
            // "a.jpg".
            const QString fileName = compressed->path().split(QLatin1Char('\\')).last();
            // The callback holds the guarded pointer, since progress may still be reported after
            // the notifier is gone. A total of zero or less is dropped before it can become a
            // divisor.
            const UploadProgress progress = [self](qint64 sent, qint64 total) {
                if (total <= 0 || !shown(self))
                    return;
                self->patch([&](CreatePostState &next) {
                    // Finished pictures plus the sent share of the current one, over all of them:
                    // with 3 pictures, 1 finished and half of the second sent, (1 + 0.5) / 3 is
                    // 0.5. uploadedCount must therefore rise only after a picture's upload has
                    // ended, or that picture would count twice.
                    if (next.imageTotal > 0)
                        next.uploadProgress = (next.uploadedCount + double(sent) / double(total)) / next.imageTotal;
                });
            };
            QCoro::Task<UploadResponse> uploading =
                ApiClient::instance().uploadBytes(postImageUploadPath, bytes, fileName, progress);
            const UploadResponse reply = co_await std::move(uploading);
            if (!reply.success) {
                if (shown(self)) {
                    QCoro::Task<> saving = self->saveDraft();
                    co_await std::move(saving);
                }
                const QString message = apiFailureMessage(reply, QStringLiteral("图片上传失败，请重试"));
                // Logged whether or not the screen is still open. The four texts go into a single
                // arg call, so a "%1" inside a file name or message is not taken for a
                // placeholder.
                logLine(QStringLiteral("CreatePost"),
                        QStringLiteral("image upload failed index=%1 filename=%2 status=%3 code=%4 message=%5")
                            .arg(position)
                            .arg(compressed->name(),
                                 reply.statusCode ? QString::number(*reply.statusCode) : QStringLiteral("null"),
                                 reply.code.value_or(QStringLiteral("none")), message));
                if (shown(self))
                    self->fail(uploadFailureText(position, message));
                co_return SubmitResult{};
            }
            const std::optional<QJsonValue> data =
                reply.data ? std::optional<QJsonValue>(QJsonValue(*reply.data)) : std::nullopt;
            if (const std::optional<QString> url = extractUrl(data))
                urls.append(*url);
            // Closing the composer during an upload, even the last one, ends the publish here,
            // before any create request is sent.
            if (!shown(self))
                co_return SubmitResult{};
            self->patch([](CreatePostState &next) { ++next.uploadedCount; });
        }

        PostService::NewPost request{content,
                                     visibility,
                                     target.communityId,
                                     roleType,
                                     urls.isEmpty() ? std::nullopt : std::optional<QStringList>(urls),
                                     target.quotedPost ? std::optional<qint64>(target.quotedPost->id) : std::nullopt};
        // From here on, closing no longer stops the publish. The success path below works with the
        // copies taken earlier and does not touch self.
        QCoro::Task<RawApiResponse> creating = PostService::instance().createPost(request);
        const RawApiResponse reply = co_await std::move(creating);
        if (!reply.success) {
            if (shown(self)) {
                QCoro::Task<> saving = self->saveDraft();
                co_await std::move(saving);
            }
            if (shown(self))
                self->fail(apiFailureMessage(reply, QStringLiteral("发布失败，请重试")) + draftSavedSuffix);
            co_return SubmitResult{};
        }

        const std::optional<QString> roleLabel = roleType ? roleLabelFor(*user, *roleType) : std::nullopt;
        std::optional<Post> post = postFromReply(reply.data);
        // What the server sent wins; the label is filled in only where the answer left it out.
        if (post && !post->displayRoleLabel && roleLabel)
            post = post->copyWith({.displayRoleLabel = roleLabel, .displayRoleType = roleType});
        // The quoted post is attached from the copy at hand when the answer does not name it, so
        // the announced post still carries its quote.
        if (post && target.quotedPost && !post->quotedPostId)
            post = post->copyWith({.quotedPost = std::make_shared<const Post>(*target.quotedPost),
                                   .quotedPostId = target.quotedPost->id});
        if (!post) {
            // The server kept the post but did not send it back: show it under a local id.
            const QDateTime now = beijingNow(*environment.clock);
            Post local;
            // The negated clock gives an id below zero, apart from positive ones: a reading of
            // 1000 ms becomes -1000.
            local.id = -environment.clock->nowMs();
            local.content = content;
            local.displayRoleType = roleType;
            local.displayRoleLabel = roleLabel;
            local.userId = user->id;
            local.author = *user;
            local.visibility = visibility;
            local.isLiked = false;
            local.createdAt = now;
            local.updatedAt = now;
            // Without pictures the field is left unset instead of holding an empty list.
            if (!urls.isEmpty())
                local.images = urls;
            if (target.quotedPost) {
                local.quotedPostId = target.quotedPost->id;
                local.quotedPost = std::make_shared<const Post>(*target.quotedPost);
            }
            post = local;
        }
        // Announced before the draft is cleared, because clearing waits and the timelines should
        // not wait for it.
        if (environment.announceCreated)
            environment.announceCreated(*post);
        QCoro::Task<> clearing = draft.clear();
        co_await std::move(clearing);
        // submitting stays true on success, so submitBlockedReason keeps blocking another publish
        // from this notifier.
        co_return SubmitResult{Outcome::Created, post};
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }

    writeLogLine(QStringLiteral("Create post error: ") + failure.value_or(QString()));
    // saveDraft reads the notifier's state, so the draft can be saved only while the notifier is
    // still there.
    if (shown(self)) {
        QCoro::Task<> saving = self->saveDraft();
        co_await std::move(saving);
    }
    if (shown(self))
        self->fail(QStringLiteral("发布失败，请稍后重试") + draftSavedSuffix);
    co_return SubmitResult{};
}

// Sends an edit and builds the post to show afterwards. The content is taken by value because the
// coroutine uses it after it may have been suspended. The draft is neither saved nor cleared, as
// it belongs to new posts.
QCoro::Task<CreatePostNotifier::SubmitResult> CreatePostNotifier::updatePost(QString content)
{
    patch([](CreatePostState &next) {
        next.submitting = true;
        next.errorText.reset();
    });
    QPointer<CreatePostNotifier> self(this);
    const Post edited = *_target.editingPost;
    const QString visibility = state().visibility;
    const Clock *clock = _environment.clock;
    // Still empty after the try block means the request threw. That is told apart from an answer
    // that refuses the edit, and each has its own error text.
    std::optional<RawApiResponse> reply;
    try {
        QCoro::Task<RawApiResponse> saving = PostService::instance().updatePost(edited.id, content, visibility);
        reply = co_await std::move(saving);
    } catch (const std::exception &) {
    }
    if (!shown(self))
        co_return SubmitResult{};
    if (!reply) {
        self->fail(QStringLiteral("网络错误，请稍后重试"));
        co_return SubmitResult{};
    }
    if (!reply->success) {
        self->fail(apiFailureMessage(*reply, QStringLiteral("保存失败，请重试")));
        co_return SubmitResult{};
    }
    // Starts from the values just sent, so the result is right even when the answer holds no post.
    // Fields the server returns are merged over them below.
    Post updated =
        edited.mergeJson(QJsonObject{{QStringLiteral("content"), content}, {QStringLiteral("visibility"), visibility}})
            .copyWith({.updatedAt = beijingNow(*clock)});
    if (reply->data && reply->data->isObject()) {
        const QJsonObject map = reply->data->toObject();
        const QJsonValue inner = map.value(QLatin1String("post"));
        // Accepts {"post": {...}} as well as the bare post; a null "post" falls back to the whole
        // object.
        const QJsonValue answered = inner.isUndefined() || inner.isNull() ? QJsonValue(map) : inner;
        if (answered.isObject()) {
            try {
                updated = updated.mergeJson(answered.toObject());
            } catch (const std::exception &) {
                // A mistyped answer: the post as sent is still right.
            }
        }
    }
    co_return SubmitResult{Outcome::Saved, updated};
}

std::optional<QString> CreatePostNotifier::extractUrl(const std::optional<QJsonValue> &data)
{
    if (!data || data->isUndefined() || data->isNull())
        return std::nullopt;
    if (!data->isObject())
        return jsonText(*data);
    const QJsonObject map = data->toObject();
    // The first key with a non-null value wins, so the order matters: {"url": null, "file_url":
    // "a"} gives "a".
    for (const char *key : {"url", "image_url", "video_url", "file_url"}) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return jsonText(value);
    }
    return std::nullopt;
}

std::optional<QString> CreatePostNotifier::roleLabelFor(const User &user, const QString &roleType)
{
    const qsizetype index = user.verifiedRoles.indexOf(roleType);
    // Roles and labels are matched by position, and the label list may be shorter: a role at index
    // 2 with only two labels has none.
    if (index < 0 || index >= user.verifiedRoleLabels.size())
        return std::nullopt;
    return user.verifiedRoleLabels.at(index);
}

// Applies the change to a copy and publishes it with one setState call, so fields changed
// together, such as both picture lists, are never seen half done.
void CreatePostNotifier::patch(const Change &change)
{
    CreatePostState next = state();
    change(next);
    setState(std::move(next));
}
