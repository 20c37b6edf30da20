/*
 * Times turning a page of post JSON from raw bytes into Post objects, for pages of 20 and 1000
 * posts. The page text is built once before the timed loop, so an iteration covers the
 * QJsonDocument parse and one Post::fromJson call per item. The generated posts mix value forms,
 * such as a count given as a string and topics given both as an object and as plain text, so the
 * conversion meets more than one shape.
 */
#include "models/post.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

QJsonObject authorJson(qint64 id)
{
    return QJsonObject{{"id", id},
                       {"username", QStringLiteral("user%1").arg(id)},
                       {"display_name", QStringLiteral("画师%1").arg(id)},
                       {"avatar_url", QStringLiteral("avatars/%1.jpg").arg(id)},
                       {"created_at", "2024-01-01T08:00:00"},
                       {"is_online", id % 2 == 0},
                       {"verified_roles", QJsonArray{"author", "cosplayer"}},
                       {"verified_role_labels", QJsonArray{"作者", "Coser"}}};
}

// Recursion ends after one level because the quoted post is built with withQuote false: post 1000
// carries post 999, and 999 carries no quote.
QJsonObject postJson(qint64 id, bool withQuote)
{
    QJsonObject post{
        {"id", id},
        {"content", QStringLiteral("第%1条动态 #漫展# @user%2 今天天气不错，一起去逛展吧！").arg(id).arg(id + 1)},
        {"user_id", id % 97},
        {"visibility", "public"},
        {"is_public", true},
        {"author", authorJson(id % 97)},
        {"like_count", id * 3},
        {"comment_count", QString::number(id % 17)},
        {"view_count", id * 11},
        {"is_liked", id % 3 == 0},
        {"created_at", "2024-05-01T10:00:00.123"},
        {"updated_at", "2024-05-01T10:05:00Z"},
        {"topics", QJsonArray{QJsonObject{{"name", "漫展"}}, "cos"}},
        {"images", QJsonArray{QStringLiteral("posts/%1/a.jpg").arg(id), QStringLiteral("posts/%1/b.jpg").arg(id),
                              QStringLiteral("https://cdn.example.invalid/%1/c.jpg").arg(id)}}};
    if (withQuote) {
        post.insert("quoted_post_id", id - 1);
        post.insert("quoted_post", postJson(id - 1, false));
    }
    return post;
}

// A timeline page as the server sends it: nested authors, images, and a quote on every other post.
QByteArray pageText(int posts)
{
    QJsonArray items;
    // Even i adds a quote, so a page of 20 holds 10 quotes and its text contains 30 post objects.
    for (int i = 0; i < posts; ++i)
        items.append(postJson(1000 + i, i % 2 == 0));
    return QJsonDocument(QJsonObject{{"items", items}, {"page", 1}}).toJson(QJsonDocument::Compact);
}

void parsePostPage(benchmark::State &state)
{
    const QByteArray text = pageText(int(state.range(0)));
    for (auto _ : state) {
        const QJsonArray items = QJsonDocument::fromJson(text).object().value(QLatin1String("items")).toArray();
        std::vector<Post> posts;
        posts.reserve(size_t(items.size()));
        for (const QJsonValue &item : items)
            posts.push_back(Post::fromJson(item.toObject()));
        // Keeps the compiler from dropping the result as unused. The vector is destroyed at the
        // end of the body, so freeing the posts is timed too.
        benchmark::DoNotOptimize(posts.data());
    }
    state.SetLabel(QStringLiteral("%1 posts, %2 KiB").arg(state.range(0)).arg(text.size() / 1024).toStdString());
}

} // namespace

BENCHMARK(parsePostPage)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);
