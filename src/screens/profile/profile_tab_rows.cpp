/*
 * Turns the stored profile state and the chosen tab into list rows: index 0 is the header, index 1
 * the tab bar, and the rest is the body. bodyKind() makes the one decision about the body, and
 * count(), kindOf() and bindRow() all derive from it, so they agree only while state and tab stay
 * the same between calls. A row is first created by kind, then filled by index. setState() and
 * setTab() merely store their values, so making the list ask again is left to the caller.
 */
#include "screens/profile/profile_tab_rows.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/theme/theme_follower.h"
#include "utils/image_utils.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

constexpr int tileGap = 2;

// A view below a gap, centred across the row.
QWidget *belowGap(int gap, QWidget *view)
{
    // The row starts without a parent and the layout makes the view its child, so whoever takes
    // the row owns both.
    auto *row = new QWidget;
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(24, gap, 24, 48);
    column->addWidget(view, 0, Qt::AlignHCenter);
    return row;
}

QWidget *emptyRow(const QString &icon, const QString &title, std::optional<QString> subtitle = std::nullopt)
{
    auto *view = new EmptyStateWidget(icon, title, std::move(subtitle), 48);
    return belowGap(120, view);
}

// One line of the photo wall: up to three square tiles, each opening its post.
class PhotoWallRow : public QWidget {
public:
    explicit PhotoWallRow(std::function<void(const Post &)> open) : _open(std::move(open))
    {
        setObjectName(QStringLiteral("photoWallRow"));
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, tileGap);
        grid->setSpacing(tileGap);
        // Stretch is set on all three columns up front, so a last line with one or two tiles keeps
        // them a third of the width instead of spreading them out.
        for (int column = 0; column < ProfileTabRows::photoColumns; ++column)
            grid->setColumnStretch(column, 1);
    }

    void bind(const QList<Post> &posts)
    {
        auto *grid = static_cast<QGridLayout *>(layout());
        // A recycled row still holds the previous line's tiles; deleting them also takes them out
        // of the grid. _tiles and _posts are then refilled in the same order, because a click
        // finds its post by the tile's position.
        qDeleteAll(_tiles);
        _tiles.clear();
        _posts = posts;
        for (int i = 0; i < posts.size(); ++i) {
            auto *tile = new QWidget(this);
            tile->setObjectName(QStringLiteral("photoTile"));
            tile->setAttribute(Qt::WA_StyledBackground);
            tile->setStyleSheet(QStringLiteral("#photoTile { background: %1; }").arg(QColor(0xEE, 0xEE, 0xEE).name()));
            tile->setCursor(Qt::PointingHandCursor);
            tile->installEventFilter(this);
            auto *fill = new QVBoxLayout(tile);
            fill->setContentsMargins(0, 0, 0, 0);
            // Needs a post that has at least one image; photoPosts() lets through only those for
            // which hasImage() is true.
            QWidget *picture = ImageUtils::buildPostImage(posts.at(i).images->first());
            // The picture covers the whole tile, so it passes the mouse through and the release
            // goes to the tile, which is what the event filter watches.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            fill->addWidget(picture);
            grid->addWidget(tile, 0, i);
            _tiles.append(tile);
        }
    }

    const QList<QWidget *> &tiles() const { return _tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A tile's side is the width less the two gaps, divided by three, plus the bottom margin:
        // 300 wide gives (300 - 4) / 3 = 98, so the row is 100 high.
        return (width - (ProfileTabRows::photoColumns - 1) * tileGap) / ProfileTabRows::photoColumns + tileGap;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The position is -1 for an object that is not one of the current tiles, and then
            // nothing opens.
            const qsizetype index = _tiles.indexOf(static_cast<QWidget *>(watched));
            if (index >= 0 && _open)
                _open(_posts.at(index));
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    std::function<void(const Post &)> _open;
    QList<Post> _posts;
    QList<QWidget *> _tiles;
};

} // namespace

ProfileTabRows::ProfileTabRows(Actions actions, PostCardServices services)
    : _actions(std::move(actions)), _services(std::move(services))
{
}

void ProfileTabRows::setState(ProfileTabState state)
{
    _state = std::move(state);
}

QList<Post> ProfileTabRows::photoPosts() const
{
    QList<Post> withPictures;
    for (const Post &post : _state.ownPosts)
        if (post.hasImage())
            withPictures.append(post);
    return withPictures;
}

const QList<Post> &ProfileTabRows::shownPosts() const
{
    return postsOf(_tab);
}

// The reference points into _state, so it must not be kept across setState(). The photo tab shares
// the own posts.
const QList<Post> &ProfileTabRows::postsOf(Tab tab) const
{
    return tab == Tab::likes ? _state.likedPosts : _state.ownPosts;
}

int ProfileTabRows::bodyKind() const
{
    switch (_tab) {
    case Tab::posts:
        // Loading and error take over only while there are no posts, so a reload or a failed one
        // leaves the posts already shown in place.
        if (_state.postsLoading && _state.ownPosts.isEmpty())
            return loading;
        if (_state.profileError && _state.ownPosts.isEmpty())
            return error;
        return _state.ownPosts.isEmpty() ? emptyPosts : post;
    case Tab::likes:
        // Unlike the own posts, a liked list that already has entries still gives way to the
        // spinner or the error.
        if (_state.likedLoading)
            return loading;
        if (_state.likedError)
            return error;
        return _state.likedPosts.isEmpty() ? emptyLikes : post;
    case Tab::photos:
        if (_state.postsLoading && _state.ownPosts.isEmpty())
            return loading;
        // The empty notice also covers own posts that exist but carry no pictures.
        return photoPosts().isEmpty() ? emptyPhotos : photos;
    }
    return loading;
}

int ProfileTabRows::count() const
{
    switch (bodyKind()) {
    case post:
        return 2 + int(shownPosts().size());
    case photos:
        // Rounds up to whole lines: 7 pictures give (7 + 2) / 3 = 3 lines, 5 rows in all.
        return 2 + int((photoPosts().size() + photoColumns - 1) / photoColumns);
    default:
        return 3;
    }
}

int ProfileTabRows::kindOf(int index) const
{
    if (index == 0)
        return header;
    if (index == 1)
        return tabBar;
    return bodyKind();
}

QWidget *ProfileTabRows::createRow(int kind)
{
    switch (kind) {
    case header:
        return _actions.buildHeader();
    case tabBar:
        return _actions.buildTabBar();
    case loading: {
        auto *ring = new ProgressRing(nullptr, 28, 3);
        followTheme(ring, [ring] { ring->setColor(AppColors::accent()); });
        return belowGap(200, ring);
    }
    case error:
        // The message stays empty until bindRow() fills it in. The tab is read when retry is
        // pressed, so a reused error row retries the tab shown at that moment. The callback holds
        // this object, which therefore has to outlive the row.
        return belowGap(80, new ErrorStateWidget(QString(), [this] {
                            if (_actions.retry)
                                _actions.retry(_tab);
                        }));
    case emptyPosts:
        return emptyRow(QStringLiteral("assets/icons/article_outlined.svg"), QStringLiteral("还没有发布帖子"),
                        QStringLiteral("发一条帖子让大家了解你吧"));
    case emptyLikes:
        return emptyRow(QStringLiteral("assets/icons/heart_outline.svg"), QStringLiteral("还没有喜欢的帖子"));
    case emptyPhotos:
        return emptyRow(QStringLiteral("assets/icons/add_photo_alternate.svg"), QStringLiteral("还没有照片"));
    case post:
        return new PostCardRow(_services);
    default:
        return new PhotoWallRow(_actions.openPhoto);
    }
}

void ProfileTabRows::bindRow(QWidget *row, int index)
{
    // The casts below rely on the row having been created for the kind this index has now.
    switch (kindOf(index)) {
    case header:
        _actions.bindHeader(row);
        break;
    case tabBar:
        _actions.bindTabBar(row);
        break;
    case error:
        // The error view sits inside the row made by belowGap(), so it has to be searched for.
        if (auto *view = row->findChild<ErrorStateWidget *>())
            view->message()->setText(
                (_tab == Tab::likes ? _state.likedError : _state.profileError).value_or(QString()));
        break;
    case post: {
        // The two fixed rows come first, so index 2 is post 0. The callback keeps the tab chosen
        // at binding time but reads that tab's list afresh on each call, so a later tab switch
        // does not hand the card the other list.
        static_cast<PostCardRow *>(row)->bind(shownPosts().at(index - 2),
                                              _tab == Tab::likes ? _actions.likes : _actions.posts,
                                              [this, tab = _tab] { return postsOf(tab); });
        break;
    }
    case photos: {
        const QList<Post> all = photoPosts();
        // Row index 4 starts at picture (4 - 2) * 3 = 6; with 7 pictures mid() returns just the
        // last one.
        static_cast<PhotoWallRow *>(row)->bind(all.mid((index - 2) * photoColumns, photoColumns));
        break;
    }
    default:
        break;
    }
}
