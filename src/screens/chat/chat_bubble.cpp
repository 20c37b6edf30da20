/*
 * Builds the widgets of one chat message. The constructor picks a recalled pill, a centred system
 * line or a framed bubble; the bubble stacks an optional quote over a body chosen by message type,
 * and an image body further depends on the upload's state. The placement supplies the side, the
 * grouping, the widths and any local picture. Clicks are caught by event filters on the inner
 * widgets and leave as signals, so acting on them is up to whoever is connected.
 */
#include "screens/chat/chat_bubble.h"

#include "config/theme_palette.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "utils/image_utils.h"
#include "widgets/chat/bubble_text_label.h"
#include "widgets/chat/rounded_bubble_box.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int bigRadius = 16;
constexpr int smallRadius = 4;
constexpr int pictureSide = ChatBubble::pictureSide;
constexpr int postCardWidth = 260;
const QColor greyBox(0xE1, 0xE8, 0xED);
const QColor greyIcon(0x8B, 0x98, 0xA5);

// Runs an action when the watched widget is clicked with the left button.
class ClickFilter : public QObject {
public:
    // The target becomes the parent, so callers can create a filter with plain `new` and drop the
    // pointer: it is deleted with the widget it watches.
    ClickFilter(QWidget *target, std::function<void()> action) : QObject(target), _action(std::move(action))
    {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The release must fall inside the widget, so a press that is dragged off before letting
        // go does nothing.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && static_cast<QWidget *>(watched)->rect().contains(
                static_cast<QMouseEvent *>(event)->position().toPoint())) {
            _action();
            // The release is consumed here and reaches neither the target nor the widgets around
            // it.
            return true;
        }
        return false;
    }

private:
    std::function<void()> _action;
};

// The text cut to at most `lines` lines of `width`, the last ending in an ellipsis when cut.
QString elideLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString result;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The text ran out before the permitted number of lines, so it is returned uncut.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // Only the last permitted line can be cut. With `lines` 2 and text enough for three, the
        // first line is copied whole, and everything from the start of the second is shortened to
        // one width with an ellipsis. Line breaks in that remainder become spaces so that it is
        // measured as a single line.
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            result += QFontMetrics(font).elidedText(text.mid(line.textStart()).replace(QLatin1Char('\n'), ' '),
                                                    Qt::ElideRight, width);
            break;
        }
        result += part;
    }
    layout.endLayout();
    return result;
}

PlainLabel *wrappedLabel(const QString &text, int pixelSize, const QColor &colour)
{
    auto *label = new PlainLabel(text);
    label->setWordWrap(true);
    setFontStyle(label, pixelSize);
    setTextColor(label, colour);
    return label;
}

// A grey box of a fixed size with an icon and, under it, optional extras.
QWidget *greyPanel(QSize size, const QString &icon)
{
    auto *box = new QWidget;
    box->setFixedSize(size);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, greyBox);
    box->setPalette(palette);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->addStretch(1);
    column->addWidget(new SvgIconView(icon, QSize(40, 40), greyIcon), 0, Qt::AlignHCenter);
    // The column now holds stretch, icon, stretch at indexes 0 to 2. Callers cast box->layout()
    // back to QVBoxLayout and put their text from index 3 on, below the second stretch, so a
    // change to these items must be matched there.
    column->addStretch(1);
    return box;
}

// A picture's square with rounded corners, cropped to fill it.
NetworkImageView *pictureSquare(const QString &name)
{
    auto *picture = new NetworkImageView;
    picture->setObjectName(name);
    picture->setFixedSize(pictureSide, pictureSide);
    picture->setFit(NetworkImageView::Fit::Cover);
    picture->setCornerRadius(12);
    return picture;
}

// The upload's bar and line of text, at the lower edge of the column: a bar at the progress and
// its percentage once the upload reports, a running bar until then.
void addUploadProgress(QVBoxLayout *column, double progress, QLabel *label)
{
    auto *bar = new QProgressBar;
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // QProgressBar shows a busy animation when its minimum and maximum are both 0, which is the
    // case until progress is above 0. A progress of 0.42 gives the range 0 to 100, the value 42
    // and the text "42%".
    bar->setRange(0, progress > 0 ? 100 : 0);
    bar->setValue(int(std::lround(progress * 100)));
    label->setText(progress > 0 ? QStringLiteral("上传中 %1%").arg(std::lround(progress * 100))
                                : QStringLiteral("准备上传..."));
    label->setObjectName(QStringLiteral("uploadText"));
    setFontStyle(label, 12);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(bar);
    column->addWidget(label);
}

} // namespace

ChatBubble::ChatBubble(const Message &message, const Placement &placement, QWidget *parent)
    : QWidget(parent), _message(message), _placement(placement)
{
    // Recall is tested before the type, so a recalled message of any type shows just the pill,
    // without its content, quote or heart.
    if (_message.isRecalled)
        buildRecalled();
    else if (_message.messageType == MessageType::system)
        buildSystem();
    else
        buildBubble();
}

QString ChatBubble::pictureReference(const Message &message)
{
    // An empty address counts as absent and falls back to the content. With neither, the result is
    // empty, which the image bubble treats as having nothing to load.
    if (message.mediaUrl && !message.mediaUrl->isEmpty())
        return *message.mediaUrl;
    return message.content.value_or(QString());
}

QString ChatBubble::postTitle(const Message &message)
{
    // A title of spaces alone counts as missing: with a relatedId of 42 the card then reads "查看帖子
    // #42".
    const QString title = message.content.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    return QStringLiteral("查看帖子 #") + (message.relatedId ? QString::number(*message.relatedId) : QString());
}

std::pair<int, int> ChatBubble::senderCornerRadii() const
{
    // A message on its own is round at both ends, whatever its first and last flags say. In a
    // group of three the pairs are {16, 4}, {4, 4} and {4, 16}, so the small corners face the
    // neighbouring messages.
    if (_placement.groupSize <= 1)
        return {bigRadius, bigRadius};
    const int top = _placement.first ? bigRadius : smallRadius;
    const int bottom = _placement.last ? bigRadius : smallRadius;
    return {top, bottom};
}

void ChatBubble::buildRecalled()
{
    auto *row = new QHBoxLayout(this);
    // Later messages of a group keep 1 px from the one above; the first adds no space of its own.
    row->setContentsMargins(0, _placement.first ? 0 : 1, 0, 0);
    auto *pill = new QWidget;
    pill->setObjectName(QStringLiteral("recalledPill"));
    // The id selector keeps the background and the radius off the icon and the label inside the
    // pill.
    pill->setStyleSheet(QStringLiteral("#recalledPill { background: %1; border-radius: 12px; }")
                            .arg(AppColors::backgroundSecondary().name()));
    auto *inner = new QHBoxLayout(pill);
    inner->setContentsMargins(10, 5, 10, 5);
    inner->setSpacing(4);
    inner->addWidget(
        new SvgIconView(QStringLiteral("assets/icons/undo.svg"), QSize(14, 14), &AppColors::textSecondary));
    auto *label = new PlainLabel(_placement.own ? QStringLiteral("你撤回了一条消息") : QStringLiteral("消息已撤回"));
    setFontStyle(label, 13);
    // Italics are added to the font as setFontStyle left it, so this has to come after that call.
    QFont font = label->font();
    font.setItalic(true);
    label->setFont(font);
    setTextColor(label, &AppColors::textSecondary);
    inner->addWidget(label);
    // The stretch takes the free width: placed before the pill it pushes an own message to the
    // right, placed after it keeps the others at the left.
    if (_placement.own)
        row->addStretch(1);
    row->addWidget(pill);
    if (!_placement.own)
        row->addStretch(1);
}

void ChatBubble::buildSystem()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto *label = wrappedLabel(_message.content.value_or(QString()), 12, AppColors::textSecondary());
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
}

void ChatBubble::buildBubble()
{
    // Side, colours, margins and corners all follow this flag. Own messages sit at the right with
    // 48 px kept free on their left; received ones mirror that.
    const bool own = _placement.own;
    const QColor textColour = own ? QColor(Qt::white) : AppColors::textPrimary();
    auto *row = new QHBoxLayout(this);
    // Room under the bubble for the heart badge that overlaps its corner.
    row->setContentsMargins(own ? 48 : 0, _placement.first ? 0 : 1, own ? 0 : 48, _placement.hearted ? 8 : 0);
    row->setSpacing(0);

    // The radii that vary with the group go to the sender's side: right for own messages, left for
    // received ones. The values below run through the top pair and then the bottom pair, so the
    // first of three own messages gets 16, 16, 16, 4 and a received one from the middle gets 4,
    // 16, 4, 16.
    const auto [senderTop, senderBottom] = senderCornerRadii();
    _frame = new RoundedBubbleBox(own ? AppColors::accent() : AppColors::surface(),
                                  {own ? bigRadius : senderTop, own ? senderTop : bigRadius,
                                   own ? bigRadius : senderBottom, own ? senderBottom : bigRadius});
    _frame->setObjectName(QStringLiteral("bubble"));
    _frame->setMaximumWidth(_placement.maxWidth);
    auto *column = new QVBoxLayout(_frame);
    // A picture keeps a thin 4 px frame, while other bodies get 12 px at the sides and 8 px above
    // and below.
    const bool padded = _message.messageType != MessageType::image;
    column->setContentsMargins(padded ? 12 : 4, padded ? 8 : 4, padded ? 12 : 4, padded ? 8 : 4);
    column->setSpacing(6);
    // Both values are required: buildQuotePreview() dereferences the preview for its text and the
    // id for its signal without testing them again.
    if (_message.quoteMessageId && _message.quotePreview)
        column->addWidget(buildQuotePreview());
    column->addWidget(buildBody(textColour));

    if (own)
        row->addStretch(1);
    row->addWidget(_frame);
    if (!own)
        row->addStretch(1);

    // The badge is a child of this widget and belongs to no layout, so that it can overlap the
    // frame; resizeEvent() gives it its position.
    if (_placement.hearted) {
        _heart = new QLabel(QStringLiteral("❤️"), this);
        _heart->setAlignment(Qt::AlignCenter);
        _heart->setFixedSize(20, 20);
        _heart->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; font-size: 11px;")
                                  .arg(AppColors::background().name()));
    }
}

void ChatBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Recalled and system messages have neither widget. Qt lets the layout handle a resize before
    // this handler runs, so the frame already has its new geometry. A frame of 100 by 40 at the
    // origin has right 99 and bottom 39, which puts the badge at (85, 29), over the lower right
    // corner.
    if (_heart && _frame) {
        const QRect frame = _frame->geometry();
        _heart->move(frame.right() - 14, frame.bottom() - 10);
        _heart->raise();
    }
}

QWidget *ChatBubble::buildQuotePreview()
{
    const bool own = _placement.own;
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("quoteBlock"));
    // At most 60% of the window's width: a window of 1000 px allows a quote of 600 px.
    block->setMaximumWidth(int(_placement.windowWidth * 0.6));
    const QColor barColour = own ? QColor(255, 255, 255, 150) : AppColors::accent();
    const QColor textColour = own ? QColor(255, 255, 255, 200) : AppColors::accent();
    block->setStyleSheet(
        QStringLiteral("#quoteBlock { background: %1; border-left: 3px solid %2; border-radius: 4px; }")
            .arg(own ? QStringLiteral("rgba(255,255,255,40)") : QStringLiteral("rgba(29,155,240,20)"),
                 barColour.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(8, 4, 8, 4);
    auto *label = new PlainLabel;
    setFontStyle(label, 13);
    setTextColor(label, textColour);
    // The style is set before this because label->font() does the measuring. The 20 px cover the
    // two 8 px margins and the 3 px bar, with 1 to spare, so a block of 600 px wraps its text at
    // 580.
    label->setText(elideLines(*_message.quotePreview, label->font(), block->maximumWidth() - 20, 2));
    label->setObjectName(QStringLiteral("quoteText"));
    column->addWidget(label);
    const qint64 target = *_message.quoteMessageId;
    // The filter belongs to the block, which ends up inside this bubble, so the captured `this`
    // outlives it. The other click filters in this class rely on the same ownership.
    new ClickFilter(block, [this, target] { Q_EMIT quoteTapped(target); });
    return block;
}

QWidget *ChatBubble::buildBody(const QColor &textColour)
{
    // System messages never get here, as the constructor handles them. Video, and any type without
    // a case of its own, takes the icon and text row.
    switch (_message.messageType) {
    case MessageType::text: {
        auto *label = new BubbleTextLabel;
        label->setText(_message.content.value_or(QString()));
        setFontStyle(label, 15);
        setTextColor(label, textColour);
        label->setObjectName(QStringLiteral("bubbleText"));
        return label;
    }
    case MessageType::image:
        return _buildImageBubble();
    case MessageType::post:
        return _buildPostCardBubble();
    default:
        return _buildMediaBubble(textColour);
    }
}

QWidget *ChatBubble::_buildImageBubble()
{
    const QString reference = pictureReference(_message);
    const bool uploading = _message.status == QLatin1String("uploading");
    // A missing progress counts as 0 and a reported 1.2 as 1, so the percentage stays between 0
    // and 100.
    const double progress = std::clamp(_message.uploadProgress.value_or(0.0), 0.0, 1.0);

    // Failure is tested first, so it is shown even when an address or a local picture is at hand.
    if (_message.status == QLatin1String("failed")) {
        QWidget *box = greyPanel(QSize(pictureSide, 180), QStringLiteral("assets/icons/cloud_upload.svg"));
        QString reason = _message.failureMessage.value_or(QString()).trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("上传失败");
        // The hint and the click filter below depend on the same condition, so the box invites a
        // tap only when a tap does something. A blank reason on a message that can be retried
        // reads "上传失败，点击重试".
        if (_message.canRetry())
            reason += QStringLiteral("，点击重试");
        auto *label = wrappedLabel(reason, 12, greyIcon);
        label->setObjectName(QStringLiteral("imageFailure"));
        label->setAlignment(Qt::AlignCenter);
        // Index 3 follows the three items greyPanel() put in the column, which places the reason
        // under the icon at the lower edge.
        static_cast<QVBoxLayout *>(box->layout())->insertWidget(3, label);
        if (_message.canRetry()) {
            const qint64 id = _message.id;
            new ClickFilter(box, [this, id] { Q_EMIT imageRetryRequested(id); });
        }
        return box;
    }

    // Only what the image helpers accept is loaded: a peer cannot make this
    // view fetch a local file or another scheme by naming it.
    const QString url = reference.startsWith(QLatin1String("http")) ? ImageUtils::resolveUrl(reference) : QString();
    // A running upload skips the network view even if an address is already known. So does a
    // reference that does not begin with "http", since it leaves url empty. Both go on to the
    // local picture, or to the grey placeholder when there is none.
    if (!uploading && !url.isEmpty()) {
        NetworkImageView *picture = pictureSquare(QStringLiteral("bubblePicture"));
        // Decoding at twice the shown side leaves enough detail for a screen with a scale factor
        // of 2.
        picture->setDecodeSize(QSize(pictureSide * 2, pictureSide * 2));
        // The picture just sent shows on while its uploaded copy loads, instead of an empty box.
        if (!_placement.localPicture.isNull()) {
            NetworkImageView *standIn = pictureSquare(QStringLiteral("localPicture"));
            standIn->setImage(_placement.localPicture);
            picture->setPlaceholder(standIn);
        }
        picture->setUrl(QUrl(url));
        connect(picture, &NetworkImageView::stateChanged, picture, [picture](NetworkImageView::State state) {
            if (state != NetworkImageView::State::Failed)
                return;
            picture->setPlaceholder(nullptr);
            picture->setFixedSize(pictureSide, 100);
        });
        // The signal carries the resolved address, not the reference as it stood in the message.
        new ClickFilter(picture, [this, url] { Q_EMIT imageOpened(url); });
        return picture;
    }
    if (!_placement.localPicture.isNull())
        return buildUploadingPicture(progress);

    QWidget *box = greyPanel(QSize(pictureSide, pictureSide), QStringLiteral("assets/icons/add_photo_alternate.svg"));
    box->setObjectName(QStringLiteral("uploadPlaceholder"));
    auto *label = new PlainLabel;
    addUploadProgress(static_cast<QVBoxLayout *>(box->layout()), progress, label);
    // addUploadProgress() sets the text and size but leaves the colour to its callers: grey on
    // this panel, white over a picture.
    setTextColor(label, greyIcon);
    return box;
}

// The picked picture itself while it uploads, the progress over its lower edge.
QWidget *ChatBubble::buildUploadingPicture(double progress)
{
    NetworkImageView *picture = pictureSquare(QStringLiteral("uploadPicture"));
    picture->setImage(_placement.localPicture);
    // The layout sits on the picture itself, so the bar and the label are its children and are
    // drawn over the image.
    auto *column = new QVBoxLayout(picture);
    column->setContentsMargins(12, 12, 12, 12);
    column->addStretch(1);
    auto *label = new PlainLabel;
    addUploadProgress(column, progress, label);
    // Readable over any picture.
    label->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 120); border-radius: 8px;"));
    label->setContentsMargins(8, 2, 8, 2);
    // Without this alignment the column would stretch the label, and its dark background with it,
    // across the full width.
    column->setAlignment(label, Qt::AlignHCenter);
    return picture;
}

QWidget *ChatBubble::_buildMediaBubble(const QColor &textColour)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QString icon = _message.messageType == MessageType::video
                             ? QStringLiteral("assets/icons/videocam.svg")
                             : QStringLiteral("assets/icons/chat_bubble_outline.svg");
    row->addWidget(new SvgIconView(icon, QSize(18, 18), textColour), 0, Qt::AlignTop);
    auto *label = new PlainLabel;
    setFontStyle(label, 15);
    setTextColor(label, textColour);
    // The 54 px cover the frame's 24 px of side padding, the 18 px icon and the 6 px gap, 48 in
    // all, with 6 to spare. A maxWidth of 300 leaves 246 for each line.
    label->setText(elideLines(_message.content.value_or(QString()), label->font(), _placement.maxWidth - 54, 2));
    label->setObjectName(QStringLiteral("mediaText"));
    row->addWidget(label, 1);
    return line;
}

QWidget *ChatBubble::_buildPostCardBubble()
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("postCard"));
    card->setMaximumWidth(postCardWidth);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QColor textColour = _placement.own ? QColor(Qt::white) : AppColors::textPrimary();
    const QColor faint = _placement.own ? QColor(255, 255, 255, 190) : AppColors::textSecondary();

    const QString media = _message.mediaUrl.value_or(QString()).trimmed();
    int textWidth = postCardWidth - 24;
    if (!media.isEmpty()) {
        auto *thumb = new NetworkImageView;
        thumb->setObjectName(QStringLiteral("postThumbnail"));
        thumb->setFixedSize(72, 72);
        thumb->setCornerRadius(8);
        thumb->setFit(NetworkImageView::Fit::Cover);
        thumb->setDecodeSize(QSize(144, 144));
        thumb->setUrl(QUrl(ImageUtils::resolveUrl(media)));
        row->addWidget(thumb, 0, Qt::AlignTop);
        // The thumbnail takes 72 px and the row's spacing 8, so the title is cut to 156 px instead
        // of 236.
        textWidth -= 80;
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *kind = new QHBoxLayout;
    kind->setSpacing(4);
    kind->addWidget(new SvgIconView(QStringLiteral("assets/icons/article_outlined.svg"), QSize(12, 12), faint));
    auto *kindLabel = new PlainLabel(QStringLiteral("帖子"));
    setFontStyle(kindLabel, 11);
    setTextColor(kindLabel, faint);
    kind->addWidget(kindLabel);
    kind->addStretch(1);
    column->addLayout(kind);
    auto *title = new PlainLabel;
    title->setObjectName(QStringLiteral("postTitle"));
    setFontStyle(title, 14, QFont::DemiBold);
    setTextColor(title, textColour);
    title->setText(elideLines(postTitle(_message), title->font(), textWidth, 2));
    column->addWidget(title);
    auto *hint = new PlainLabel(QStringLiteral("点击查看详情"));
    setFontStyle(hint, 11);
    setTextColor(hint, faint);
    column->addWidget(hint);
    row->addLayout(column, 1);

    // Without a post id there is nothing to open, so the card gets neither the click filter nor
    // the hand cursor.
    if (_message.relatedId) {
        const qint64 postId = *_message.relatedId;
        new ClickFilter(card, [this, postId] { Q_EMIT postOpened(postId); });
    }
    return card;
}

void ChatBubble::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepted even when no menu follows, so the request does not travel on to a parent widget.
    // Unlike the double click below, this also reports system messages.
    event->accept();
    if (!_message.isRecalled)
        Q_EMIT menuRequested(_message);
}

void ChatBubble::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    // Just the id is sent and the badge is left as it is: it was built from the placement, not
    // from this click.
    if (!_message.isRecalled && _message.messageType != MessageType::system)
        Q_EMIT heartToggled(_message.id);
}
