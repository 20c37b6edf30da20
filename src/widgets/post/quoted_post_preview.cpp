/*
 * Lays out and paints the card that stands for a quoted post. The constructor chooses between two
 * layouts, depending on whether it was given a post, and nothing rebuilds the card later. The
 * frame is painted by the card itself and starts 8 pixels below the top edge, so both layouts add
 * those 8 pixels to their top margin. A left button released inside the card opens the post's
 * route; the quoted text lets mouse events through so that they reach the card.
 */
#include "widgets/post/quoted_post_preview.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "routes/app_routes.h"
#include "utils/image_utils.h"
#include "widgets/post/rich_text_content.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int thumbSide = 54;

// A box with rounded corners that clips its one child to them, or a filled
// box with a play mark (for a video) without child.
class RoundedThumb : public QWidget {
public:
    // With a child, the mask does the rounding, since painting in the parent can't clip a child
    // widget. An invalid `fill`, as passed along with a picture, turns paintEvent off.
    RoundedThumb(QWidget *content, const QColor &fill, QWidget *parent) : QWidget(parent), _fill(fill)
    {
        setFixedSize(thumbSide, thumbSide);
        if (content) {
            content->setParent(this);
            content->setGeometry(rect());
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            // A mask works in whole pixels, so the curve is flattened to an integer polygon.
            setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!_fill.isValid())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, _fill);
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::textSecondary());
        // In the 54-pixel box the centre is (27, 27), which puts the corners at (20, 17), (20, 37)
        // and (37, 27).
        painter.drawPolygon(QPolygonF{centre + QPointF(-7, -10), centre + QPointF(-7, 10), centre + QPointF(10, 0)});
    }

private:
    QColor _fill;
};

} // namespace

QuotedPostPreview::QuotedPostPreview(std::optional<Post> post, qint64 quotedPostId, QWidget *parent)
    : QWidget(parent), _post(std::move(post)), _quotedPostId(quotedPostId)
{
    setObjectName(QStringLiteral("quotedPostPreview"));
    if (_post) {
        _buildQuoted();
        setCursor(Qt::PointingHandCursor);
    } else {
        _buildUnavailable();
    }
}

// A missing list and one holding just empty strings both give nothing, so the caller can go on to
// the video mark.
std::optional<QString> QuotedPostPreview::_firstImageUrl(const Post &post)
{
    for (const QString &image : post.images.value_or(QStringList()))
        if (!image.isEmpty())
            return image;
    return std::nullopt;
}

void QuotedPostPreview::_buildUnavailable()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8 + 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(
        new SvgIconView(QStringLiteral("assets/icons/lock.svg"), QSize(16, 16), &AppColors::textSecondary, this));
    auto *notice = new PlainLabel(QStringLiteral("原帖不可见或已被隐藏"), this);
    setFontStyle(notice, 13);
    setTextColor(notice, &AppColors::textSecondary);
    row->addWidget(notice, 1);
}

// Needs `_post` to be set; the constructor calls it in that case alone.
void QuotedPostPreview::_buildQuoted()
{
    const Post &post = *_post;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8 + 12, 12, 12);
    row->setSpacing(10);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QString name = QStringLiteral("未知用户");
    if (post.author)
        name = post.author->displayName && !post.author->displayName->isEmpty() ? *post.author->displayName
                                                                                : post.author->username;
    auto *author = new ElidedLabel(name, this);
    author->setObjectName(QStringLiteral("quotedAuthor"));
    setFontStyle(author, 13, QFont::Bold);
    setTextColor(author, &AppColors::textPrimary);
    column->addWidget(author);

    const QString content = post.content.value_or(QString());
    QString second = content;
    // Without text, video wins over picture here, while the thumbnail below prefers the picture.
    // With neither, `second` stays empty and no text widget is made.
    if (content.isEmpty())
        second = post.hasVideo()   ? QStringLiteral("视频帖子")
                 : post.hasImage() ? QStringLiteral("图片帖子")
                                   : QString();
    if (!second.isEmpty()) {
        QFont font;
        font.setPixelSize(13);
        // The same style serves for topics and mentions, so they don't stand out. Its colour is
        // left unset, which makes the text follow the widget's palette.
        const RichTextContent::Style plain{font, {}, 1.0};
        // At most two lines, a cut text ending in "…"; a tap on it opens the quoted post like the rest.
        auto *text = new RichTextContent(second, plain, plain, 2, true, {}, {}, this);
        text->setObjectName(QStringLiteral("quotedText"));
        // RichTextContent accepts left presses to start a selection, which would keep clicks on
        // the text from the card.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextColor(text, &AppColors::textSecondary);
        column->addWidget(text);
    }
    // Keeps the texts at the top when the thumbnail is the taller side.
    column->addStretch(1);
    row->addLayout(column, 1);

    if (const std::optional<QString> image = _firstImageUrl(post)) {
        _thumbnail = new RoundedThumb(ImageUtils::buildPostImage(*image, thumbSide, thumbSide), {}, this);
    } else if (post.hasVideo()) {
        _thumbnail = new RoundedThumb(nullptr, QColor(0, 0, 0, 31), this);
    }
    if (_thumbnail) {
        _thumbnail->setObjectName(QStringLiteral("quotedThumbnail"));
        row->addWidget(_thumbnail, 0, Qt::AlignTop);
    }
}

// Reads the widgets back instead of the post. The author and the text are found by the object
// names set in _buildQuoted, so a name changed there alone drops its text here. In the unavailable
// card the notice is found as a QLabel.
QStringList QuotedPostPreview::shownTexts() const
{
    QStringList texts;
    if (auto *author = findChild<ElidedLabel *>(QStringLiteral("quotedAuthor")))
        texts.append(author->text());
    for (QLabel *label : findChildren<QLabel *>())
        texts.append(label->text());
    if (auto *text = findChild<RichTextContent *>(QStringLiteral("quotedText")))
        texts.append(text->shownText());
    return texts;
}

void QuotedPostPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half pixels centre the 1-pixel pen on whole pixels, which keeps the line sharp: in a
    // card 60 high the frame runs from 8.5 to 59.5 and its line covers 8 to 60.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 8.5, -0.5, -0.5), 14, 14);
    painter.fillPath(frame, AppColors::surface());
    painter.setPen(QPen(AppColors::borderLight(), 1));
    painter.drawPath(frame);
}

void QuotedPostPreview::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that ends outside the card is no click. The base class ignores the event, which lets
    // it go on to the parent.
    if (!_post || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The lambda takes the task as a parameter and captures nothing: parameters live in the
    // coroutine frame, while captures would die with the temporary lambda. A post without an id
    // falls back to the id given to the constructor.
    if (Navigator *navigator = Navigator::of(this))
        startDetached(
            [](QCoro::Task<QVariant> pushing) -> QCoro::Task<> {
                co_await std::move(pushing);
            }(navigator->pushNamed(AppRoutes::postDetailId(_post->id ? _post->id : _quotedPostId))),
            QStringLiteral("quoted post"));
}
