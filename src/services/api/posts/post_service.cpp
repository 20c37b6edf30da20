/*
 * Reads and writes posts through the API client. Lists and single posts use the deduplicated GET,
 * so an answer may be reused until it is dropped. Creating and editing share one path:
 * buildMutationData checks the fields and puts them in order, then toForm or toJson turns them
 * into a body. After a successful create, edit or delete, invalidatePostReads drops the reads that
 * the change made stale; views and likes leave them alone.
 */
#include "services/api/posts/post_service.h"

#include "platform/http/form_data.h"
#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"
#include "services/api/argument_error.h"
#include "services/chat/send_sound.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kPerPage = 20;

QString postPath(qint64 postId)
{
    return "/posts/" + QString::number(postId);
}

QVariantMap pageQuery(int page)
{
    return {{"page", page}, {"per_page", kPerPage}};
}

// Numbers become decimal text, since form fields carry text. A value that is not a string is read
// as an integer, which suits the ids buildMutationData adds; a new field of another kind, such as
// a bool, would come out as 0.
FormData toForm(const PostService::MutationData &data)
{
    FormData form;
    for (const auto &[key, value] : data)
        form.addField(key, value.isString() ? value.toString() : QString::number(value.toInteger()));
    return form;
}

QJsonObject toJson(const PostService::MutationData &data)
{
    QJsonObject object;
    for (const auto &[key, value] : data)
        object.insert(key, value);
    return object;
}

// Every timeline page, every user's post and liked-post lists and the topic
// lists (whose post counts a post changes); the following timeline,
// statistics and comments are left alone.
bool isPostListRead(const QString &key)
{
    // A list page such as "GET:/posts/?page=2" matches, but "GET:/posts/42" does not, because the
    // question mark must follow the slash directly. A single post is therefore dropped separately,
    // by its id.
    return key == QLatin1String("GET:/posts/") || key.startsWith(QLatin1String("GET:/posts/?"))
           || key.startsWith(QLatin1String("GET:/posts/user/")) || key.startsWith(QLatin1String("GET:/topics/"));
}

} // namespace

PostService &PostService::instance()
{
    return sharedApiService(_instance);
}

PostService::MutationData PostService::buildMutationData(const NewPost &post)
{
    // Checked before any field is built, so an unsupported visibility stops the call before a
    // request goes out.
    if (post.visibility != QLatin1String("public") && post.visibility != QLatin1String("friends"))
        throw ArgumentError("visibility", "Only public and friends are supported", post.visibility);
    MutationData data{{"content", post.content}, {"visibility", post.visibility}};
    if (post.displayRoleType && !post.displayRoleType->isEmpty())
        data.append({"display_role_type", *post.displayRoleType});
    // The list travels as JSON text inside one field, for example ["a","b"], so it fits a form
    // field as well as a JSON body. A missing or empty list adds no field.
    if (post.imageUrls && !post.imageUrls->isEmpty()) {
        const QJsonArray images = QJsonArray::fromStringList(*post.imageUrls);
        data.append({"image_urls", QString::fromUtf8(QJsonDocument(images).toJson(QJsonDocument::Compact))});
    }
    if (post.communityId)
        data.append({"community_id", *post.communityId});
    if (post.quotedPostId)
        data.append({"quoted_post_id", *post.quotedPostId});
    return data;
}

QCoro::Task<RawApiResponse> PostService::getFeed(int page)
{
    co_return co_await _api.getDeduped(QStringLiteral("/posts/"), false, pageQuery(page));
}

QCoro::Task<RawApiResponse> PostService::getRelatedToMe(int page)
{
    co_return co_await _api.getDeduped(QStringLiteral("/posts/related-to-me"), false, pageQuery(page));
}

QCoro::Task<RawApiResponse> PostService::getUserPosts(qint64 userId, int page)
{
    co_return co_await _api.getDeduped("/posts/user/" + QString::number(userId), false, pageQuery(page));
}

QCoro::Task<RawApiResponse> PostService::getUserLikedPosts(qint64 userId)
{
    co_return co_await _api.getDeduped("/posts/user/" + QString::number(userId) + "/liked", false, pageQuery(1));
}

void PostService::forgetUserListReads(qint64 userId)
{
    // The liked list has a path of its own, so it is dropped by a second call.
    const QString posts = "/posts/user/" + QString::number(userId);
    ApiClient::forgetReadsOf(posts);
    ApiClient::forgetReadsOf(posts + "/liked");
}

QCoro::Task<RawApiResponse> PostService::getPost(qint64 postId)
{
    co_return co_await _api.getDeduped(postPath(postId));
}

QCoro::Task<RawApiResponse> PostService::getPostStats(qint64 postId)
{
    co_return co_await _api.getDeduped(postPath(postId) + "/stats");
}

QCoro::Task<RawApiResponse> PostService::recordView(qint64 postId)
{
    co_return co_await _api.post(postPath(postId) + "/view");
}

QCoro::Task<RawApiResponse> PostService::likePost(qint64 postId)
{
    co_return co_await _api.post(postPath(postId) + "/like");
}

QCoro::Task<RawApiResponse> PostService::unlikePost(qint64 postId)
{
    co_return co_await _api.delete_(postPath(postId) + "/like");
}

QCoro::Task<RawApiResponse> PostService::createPost(NewPost post)
{
    // An ArgumentError from here reaches the caller when the task is awaited, and nothing has been
    // sent.
    const FormData form = toForm(buildMutationData(post));
    RawApiResponse response = co_await _api.post(QStringLiteral("/posts"), form);
    if (response.success) {
        // A new post has no earlier reads of its own, so just the lists are dropped.
        invalidatePostReads(std::nullopt);
        SendSound::start();
    }
    co_return response;
}

QCoro::Task<RawApiResponse> PostService::updatePost(qint64 postId, QString content, QString visibility)
{
    // The four empty values are the community, role type, images and quoted post. They are left
    // out of the body, so an edit sends just content and visibility.
    const QJsonObject body = toJson(buildMutationData({content, visibility, {}, {}, {}, {}}));
    RawApiResponse response = co_await _api.put(postPath(postId), body);
    if (response.success)
        invalidatePostReads(postId);
    co_return response;
}

QCoro::Task<RawApiResponse> PostService::deletePost(qint64 postId)
{
    RawApiResponse response = co_await _api.delete_(postPath(postId));
    if (response.success)
        invalidatePostReads(postId);
    co_return response;
}

void PostService::invalidatePostReads(std::optional<qint64> postId)
{
    // The list filter below does not match a single post's path, so that read needs its own call.
    if (postId)
        _api.cancelGet(postPath(*postId));
    _api.invalidateRequestsWhere(isPostListRead);
}
