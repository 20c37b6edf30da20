#pragma once

#include "models/post.h"

#include <QString>
#include <QStringList>

#include <optional>

class PageRoute;
class QWidget;

// One post page of the enhanced media viewer: the post and its picture
// references (possibly none, for a post with only a video).
struct PostMediaItem {
    Post post;
    QStringList mediaUrls;
};

// What the post gallery and the full-screen picture viewers share.
namespace MediaViewer {

// The media URL rule of the gallery and the viewers: a reference that begins
// with "http" is kept as it is (the image layer refuses whatever is not an
// http(s) URL with a host); anything else is a storage path below the API
// base URL setting's "/storage/". An absent or empty reference gives "".
QString resolveUrl(const std::optional<QString> &reference);

// Every reference resolved, the empty results dropped.
QStringList resolveAll(const QStringList &references);

// The non-empty entries of the post's pictures, in order.
QStringList mediaUrlsOf(const Post &post);

// Pushes a full-screen viewer page over the context's navigator: the page
// fades in over 300 ms on black and fades out again when it is closed.
// False when the context sits in no navigator.
bool pushViewer(QWidget *context, std::function<QWidget *()> buildPage);

} // namespace MediaViewer
