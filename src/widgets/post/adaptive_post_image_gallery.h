#pragma once

#include "models/post.h"
#include "widgets/media/media_viewer.h"
#include "widgets/post/post_list_source.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class NetworkImageView;

// A post's pictures as one compact block whose layout follows their number:
// one wide picture (1.6 : 1), two side by side (2 : 1), one beside two, or a
// two-by-two grid (both 16 : 11) whose fourth tile shows "+" and the number
// of pictures left out. A click opens the pictures full screen: in the
// enhanced viewer when the gallery knows its post (with the media posts
// around it, so the user can page on through them), else in the plain
// gallery viewer. The one-picture tile may run the caller's own action instead.
class AdaptivePostImageGallery : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 4;

    explicit AdaptivePostImageGallery(QStringList imageUrls, std::optional<Post> post = std::nullopt,
                                      std::function<void()> onTap = {}, PostListSource feedPosts = {},
                                      QWidget *parent = nullptr);

    const QStringList &imageUrls() const { return _imageUrls; }
    // The tiles in layout order (at most four).
    QList<NetworkImageView *> tiles() const { return _tiles; }
    // "+N" on the fourth tile when pictures were left out, else empty.
    QString overlayText() const { return _overlay; }
    // Width to height of the whole block; 0 without pictures.
    double aspectRatio() const;

    // The tap of tile `index`: opens a viewer at that picture (or runs the one-picture action).
    void tapTile(int index);

    bool hasHeightForWidth() const override { return !_tiles.isEmpty(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    NetworkImageView *_buildSingleImage();
    NetworkImageView *_buildGridImage(int index, const QString &overlayText = {});
    void applyColours();
    void placeTiles();
    void openTile(int index);

    QStringList _imageUrls;
    std::optional<Post> _post;
    std::function<void()> _onTap;
    PostListSource _feedPosts;
    QList<NetworkImageView *> _tiles;
    QString _overlay;
    QList<PostMediaItem> _buildMediaItems() const;
    friend class AdaptivePostImageGalleryTestAccess;
};
