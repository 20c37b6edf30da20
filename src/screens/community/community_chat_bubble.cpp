/*
 * Shows one chat row, given as a JSON object, either as a centred notice or as a bubble, and
 * reuses its widgets when the row changes. setRow stores the row and bind chooses the form;
 * bindBubble then fills avatar, quote, body, time and failure line from _row and _isMine. Views
 * are built when first needed and afterwards refilled or hidden, so a binder has to reset what the
 * former row left behind. A theme change deletes the views and binds the stored row again. Mouse
 * events of the inner views pass through eventFilter, which works with the _hold timer.
 */
#include "screens/community/community_chat_bubble.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/community_chat/community_chat_rows.h"
#include "routes/app_routes.h"
#include "utils/app_date_utils.h"
#include "utils/image_utils.h"
#include "widgets/chat/bubble_text_label.h"
#include "widgets/chat/rounded_bubble_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

using Rows = CommunityChatRows;

constexpr int holdMs = 500;
constexpr int bigRadius = 16;
constexpr int smallRadius = 4;

// Both parameters are taken by value: the coroutine keeps its own copies while it is suspended,
// after the caller's temporaries are gone. The QPointer reads as null once the navigator is
// destroyed.
QCoro::Task<> pushRoute(QPointer<Navigator> navigator, QString name)
{
    if (!navigator)
        co_return;
    auto opening = navigator->pushNamed(name);
    co_await std::move(opening);
}

PlainLabel *plainLabel(int pixelSize, const QColor &colour, QFont::Weight weight = QFont::Normal)
{
    auto *label = new PlainLabel;
    setFontStyle(label, pixelSize, weight);
    setTextColor(label, colour);
    return label;
}

// Bound rows change a label's colour only when it shows another one.
void recolour(QWidget *widget, const QColor &colour)
{
    if (widget->palette().color(QPalette::WindowText) != colour)
        setTextColor(widget, colour);
}

// alpha runs from 0 (clear) to 1 (opaque). Own rows use these whites for secondary text, so that
// the accent colour of the bubble shows through.
QColor whiteAt(double alpha)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(alpha));
    return colour;
}

// Only http(s) pictures are fetched.
QUrl remoteUrl(const QString &reference)
{
    // Any other scheme, or none after resolving, gives an empty QUrl, which bindImage then treats
    // as a missing picture.
    const QUrl url(ImageUtils::resolveUrl(reference));
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? url : QUrl();
}

// A notice, on a pill of its own colour when it has one.
class NoticeLabel : public PlainLabel {
public:
    // An invalid colour means no pill. The margins go with the fill: they keep the text off the
    // pill's edge and fall back to zero without one, so a label reused for another kind of notice
    // has the right size.
    void setPill(const QColor &fill)
    {
        if (fill == _fill)
            return;
        _fill = fill;
        setContentsMargins(fill.isValid() ? QMargins(12, 4, 12, 4) : QMargins());
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The fill goes down first and the base class draws the text over it. The painter lives
        // only in this block, because the base class needs to paint on the same widget and two
        // painters cannot be active on it at once.
        if (_fill.isValid()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(_fill);
            // Low labels get fully round ends, higher ones stop at 14: a height of 24 gives a
            // radius of 12, a height of 40 gives 14.
            const double radius = std::min(14.0, height() / 2.0);
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        PlainLabel::paintEvent(event);
    }

private:
    QColor _fill;
};

// A box with a bar along its left edge, for quotes.
class QuoteFrame : public QWidget {
public:
    void setColours(const QColor &bar, const QColor &fill)
    {
        if (bar == _bar && fill == _fill)
            return;
        _bar = bar;
        _fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect(), 6, 6);
        painter.fillPath(path, _fill);
        // The bar is a plain rectangle; clipping it to the rounded box makes its left corners
        // follow the curve.
        painter.setClipPath(path);
        painter.fillRect(QRectF(0, 0, 2.5, height()), _bar);
    }

private:
    QColor _bar;
    QColor _fill;
};

} // namespace

CommunityChatBubble::CommunityChatBubble(QWidget *parent)
    : QWidget(parent), _column(new QVBoxLayout(this)), _hold(new QTimer(this))
{
    _column->setContentsMargins(12, 0, 12, 8);
    _column->setSpacing(0);
    // A held press counts as a long press, as on a touch screen.
    _hold->setSingleShot(true);
    _hold->setInterval(holdMs);
    connect(_hold, &QTimer::timeout, this, [this] {
        _holdFired = true;
        if (_holdOnAvatar)
            Q_EMIT avatarLongPressed();
        else
            Q_EMIT longPressed();
    });
    // Colours and icons belong to the theme: a new theme builds the views again.
    followTheme(this, [this] {
        // Before the first setRow there are no views to rebuild, and bind() would fill new ones
        // from an empty row.
        if (!_bound)
            return;
        forgetViews();
        bind();
    });
}

// Gives the time in the local zone, so 16:05 UTC reads "00:05" at UTC+8. A value that is no string
// or cannot be parsed gives an empty text.
QString CommunityChatBubble::formatTime(const QJsonValue &createdAt)
{
    if (!createdAt.isString())
        return {};
    const std::optional<QDateTime> time = AppDateUtils::parseServerTime(createdAt.toString());
    return time ? time->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

// The first candidate that is not blank wins, in the order display_name, sender_name, username: a
// display_name of two spaces with a sender_name "Mia" gives "Mia". A missing sender object reads
// as an empty one, so its two names are simply passed over. The winner is returned untrimmed, and
// the fallback keeps the result from being empty.
QString CommunityChatBubble::senderName(const QJsonObject &row)
{
    const QJsonObject sender = row.value(QLatin1String("sender")).toObject();
    for (const QJsonValue &candidate :
         {sender.value(QLatin1String("display_name")), row.value(QLatin1String("sender_name")),
          sender.value(QLatin1String("username"))}) {
        const QString name = Rows::text(candidate);
        if (!name.trimmed().isEmpty())
            return name;
    }
    return QStringLiteral("用户");
}

void CommunityChatBubble::setRow(const QJsonObject &row, bool isMine)
{
    // Compares the whole JSON content, so a list that hands over an unchanged row costs no
    // rebinding. _bound lets the first call through even when its row equals the empty initial
    // one.
    if (_bound && isMine == _isMine && row == _row)
        return;
    _row = row;
    _isMine = isMine;
    bind();
}

void CommunityChatBubble::bind()
{
    _bound = true;
    // A press on the row shown before does not become a long press on this one.
    _hold->stop();
    // Recall is tested first, so a recalled system message also shows the recall text. Only a JSON
    // true counts; 1 or "true" does not.
    if (_row.value(QLatin1String("is_recalled")) == QJsonValue(true)) {
        bindNotice(QStringLiteral("消息已撤回"), false);
    } else if (Rows::messageType(_row) == QLatin1String("system")) {
        bindNotice(Rows::text(_row.value(QLatin1String("content"))), true);
    } else {
        // The counterpart of bindNotice hiding _line: both views may exist after reuse, but only
        // one is shown.
        if (_notice)
            _notice->hide();
        bindBubble();
    }
    // The refilled views kept their widgets, so the layouts above them still
    // hold the sizes of the row shown before: drop them, up to the list's row,
    // which measures this one right after binding it.
    if (_bubbleColumn)
        _bubbleColumn->invalidate();
    if (_bubble)
        _bubble->updateGeometry();
    if (_line)
        _line->updateGeometry();
    _column->invalidate();
    updateGeometry();
}

// Serves both kinds of notice with one label, so object name, pill and slant are set on each call.
// A system notice is upright on a pill; a recalled one is italic with an invalid colour, which
// means no pill.
void CommunityChatBubble::bindNotice(const QString &text, bool system)
{
    if (_line)
        _line->hide();
    if (!_notice) {
        _notice = new NoticeLabel;
        setFontStyle(_notice, 12);
        setTextColor(_notice, &AppColors::textTertiary);
        _column->insertWidget(0, _notice, 0, Qt::AlignHCenter);
    }
    _notice->setObjectName(system ? QStringLiteral("systemNotice") : QStringLiteral("recalledNotice"));
    static_cast<NoticeLabel *>(_notice)->setPill(
        system ? (AppColors::isDark() ? QColor(0xFF2F3336) : QColor(0xFFEFF3F4)) : QColor());
    // True when the slant is the wrong one for this kind. A new upright label for a recalled
    // message compares false with false and is made italic; a second recalled row compares true
    // with false and leaves the font alone.
    if (_notice->font().italic() == system) {
        QFont font = _notice->font();
        font.setItalic(!system);
        _notice->setFont(font);
    }
    _notice->setText(text);
    _notice->show();
}

// Builds the frame of a bubble row once, in the order of others' rows; bindBubble mirrors it for
// own rows. Everything in it is a child of _line, which forgetViews relies on when it deletes that
// one widget.
void CommunityChatBubble::buildLine()
{
    _line = new QWidget(this);
    // Others' rows read avatar, gap, bubble, free space; own rows the same from
    // the right edge without the avatar: free space, bubble, gap.
    _lineLayout = new QHBoxLayout(_line);
    _lineLayout->setContentsMargins(0, 0, 0, 0);
    _lineLayout->setSpacing(0);

    _avatar = new AvatarView(16);
    _avatar->setObjectName(QStringLiteral("senderAvatar"));
    _avatar->installEventFilter(this);
    _lineLayout->addWidget(_avatar, 0, Qt::AlignTop);
    _lineLayout->addSpacing(8);

    _bubble = new RoundedBubbleBox(QColor(), {bigRadius, bigRadius, bigRadius, bigRadius});
    _bubble->setObjectName(QStringLiteral("bubble"));
    _bubble->installEventFilter(this);
    _bubbleColumn = new QVBoxLayout(_bubble);
    _bubbleColumn->setContentsMargins(12, 12, 12, 12);
    _bubbleColumn->setSpacing(0);
    _name = plainLabel(11, AppColors::textSecondary(), QFont::Bold);
    _bubbleColumn->addWidget(_name, 0, Qt::AlignLeft);
    // Besides spacing, _nameGap and _timeGap are fixed marks in the column: bindQuote inserts
    // after the first and addToBubble before the second. That keeps the order right whichever view
    // is built first.
    _nameGap = new QSpacerItem(0, 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _bubbleColumn->addSpacerItem(_nameGap);
    // The quote and the bodies go in here, between the name and the time.
    _timeGap = new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _bubbleColumn->addSpacerItem(_timeGap);
    _time = plainLabel(10, AppColors::textTertiary());
    _bubbleColumn->addWidget(_time);
    _lineLayout->addWidget(_bubble);
    _lineLayout->addStretch();
    _column->addWidget(_line);
}

void CommunityChatBubble::bindBubble()
{
    if (!_line)
        buildLine();
    const Qt::Alignment side = _isMine ? Qt::AlignRight : Qt::AlignLeft;
    // Turning the direction mirrors the row without moving widgets: the stretch at the end goes to
    // the left, and the 8 pixel gap stays at the right edge, as only the avatar is hidden.
    _lineLayout->setDirection(_isMine ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
    _avatar->setVisible(!_isMine);
    _name->setVisible(!_isMine);
    // Without the name its gap would remain as 2 empty pixels on top. A changed spacer takes
    // effect only when the layout is invalidated, which bind() does after this method.
    _nameGap->changeSize(0, _isMine ? 0 : 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (!_isMine) {
        bindAvatar();
        _name->setText(senderName(_row));
    }
    const QColor others = AppColors::isDark() ? QColor(0xFF2F3336) : QColor(0xFFEFF3F4);
    // One of the last two corners is the small one, 4 instead of 16: the third for others' rows,
    // the fourth for own rows.
    _bubble->setLook(_isMine ? AppColors::accent() : others,
                     {bigRadius, bigRadius, _isMine ? bigRadius : smallRadius, _isMine ? smallRadius : bigRadius});

    bindQuote(side);
    bindBody(side);
    _time->setText(formatTime(_row.value(QLatin1String("created_at"))));
    recolour(_time, _isMine ? whiteAt(0.7) : AppColors::textTertiary());
    _bubbleColumn->setAlignment(_time, side);
    bindFailure();
    _line->show();
    // A bubble built just now has no width limit yet, and no resize event comes if the row keeps
    // its width.
    applyBubbleWidth(width());
}

void CommunityChatBubble::bindAvatar()
{
    const QString name = senderName(_row);
    const QString url = Rows::text(_row.value(QLatin1String("sender")).toObject().value(QLatin1String("avatar_url")));
    _avatar->setName(name.isEmpty() ? QStringLiteral("?") : name);
    // Without an address there is no load that could fail, so the initials are asked for at once;
    // with one they are only the fallback.
    _avatar->setInitialsShown(url.isEmpty() ? AvatarView::InitialsShown::Always : AvatarView::InitialsShown::OnFailure);
    _avatar->setUrl(url.isEmpty() ? QUrl() : remoteUrl(url));
}

void CommunityChatBubble::bindQuote(Qt::Alignment side)
{
    const QJsonValue preview = _row.value(QLatin1String("quote_preview"));
    // A quote needs both the id key and a non-empty preview string. Otherwise a box left from a
    // former row is hidden, or nothing is built at all.
    if (!_row.contains(QLatin1String("quote_message_id")) || !preview.isString() || preview.toString().isEmpty()) {
        if (_quoteHolder)
            _quoteHolder->hide();
        return;
    }
    if (!_quoteHolder) {
        auto *box = new QuoteFrame;
        box->setObjectName(QStringLiteral("quoteBox"));
        box->setMaximumWidth(240);
        box->setCursor(Qt::PointingHandCursor);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(8, 5, 8, 5);
        _quoteText = plainLabel(12, AppColors::textPrimary());
        _quoteText->setWordWrap(true);
        // Two lines and 2 spare pixels: a line spacing of 15 gives 32. A longer preview is cut off
        // there.
        _quoteText->setMaximumHeight(_quoteText->fontMetrics().lineSpacing() * 2 + 2);
        layout->addWidget(_quoteText);
        box->installEventFilter(this);
        // A click usually lands on the text rather than on the box around it, so both are watched;
        // eventFilter accepts either as the quote.
        _quoteText->installEventFilter(this);
        _quote = box;
        // The holder carries the 6 pixels below the box in its own margin, so hiding it removes
        // the gap too.
        _quoteHolder = new QWidget;
        auto *column = new QVBoxLayout(_quoteHolder);
        column->setContentsMargins(0, 0, 0, 6);
        column->addWidget(box);
        // A reused bubble may already hold a body when its first quote arrives, so the quote is
        // placed by the name gap and not appended.
        _bubbleColumn->insertWidget(_bubbleColumn->indexOf(_nameGap) + 1, _quoteHolder);
    }
    // On the accent-coloured bubble of own rows the quote is a lighter veil of white; on others'
    // grey bubbles it is the accent colour at 8 percent.
    QColor fill = _isMine ? whiteAt(0.15) : AppColors::accent();
    if (!_isMine)
        fill.setAlphaF(0.08f);
    static_cast<QuoteFrame *>(_quote)->setColours(_isMine ? whiteAt(0.7) : AppColors::accent(), fill);
    _quoteText->setText(preview.toString());
    recolour(_quoteText, _isMine ? whiteAt(0.9) : AppColors::textPrimary());
    _bubbleColumn->setAlignment(_quoteHolder, side);
    _quoteHolder->show();
}

// Each of the four binders builds or refills its view and leaves it in _body for showBody. A type
// that is not listed here falls through to plain text.
void CommunityChatBubble::bindBody(Qt::Alignment side)
{
    const QString type = Rows::messageType(_row);
    const QString content = Rows::text(_row.value(QLatin1String("content")));
    if (type == QLatin1String("image") || type == QLatin1String("video")) {
        const QString mediaText = Rows::text(_row.value(QLatin1String("media_url")));
        // content stands in for an empty media_url: with media_url "" and content "a.jpg" the
        // picture is "a.jpg".
        const QString media = mediaText.isEmpty() ? content : mediaText;
        if (type == QLatin1String("image"))
            bindImage(media);
        else
            bindVideo(media);
    } else if (type == QLatin1String("post")) {
        bindPostCard();
    } else {
        bindText(content);
    }
    showBody(_body, side);
}

// Inserting right before the time gap puts a body below the quote and above the time, even when it
// is built long after both.
void CommunityChatBubble::addToBubble(QWidget *view)
{
    _bubbleColumn->insertWidget(_bubbleColumn->indexOf(_timeGap), view);
}

// Bodies of other kinds may be left from former rows; they are kept hidden for reuse. Those not
// built yet are null and skipped.
void CommunityChatBubble::showBody(QWidget *body, Qt::Alignment side)
{
    for (QWidget *other : {static_cast<QWidget *>(_text), static_cast<QWidget *>(_image), _video, _postCard})
        if (other && other != body)
            other->hide();
    _bubbleColumn->setAlignment(body, side);
    body->show();
}

void CommunityChatBubble::bindText(const QString &content)
{
    if (!_text) {
        _text = new BubbleTextLabel;
        setFontStyle(_text, 15);
        _text->setObjectName(QStringLiteral("bubbleText"));
        _text->installEventFilter(this);
        addToBubble(_text);
    }
    _text->setText(content);
    recolour(_text, _isMine ? QColor(Qt::white) : AppColors::textPrimary());
    _body = _text;
}

void CommunityChatBubble::bindImage(const QString &url)
{
    if (!_image) {
        _image = new NetworkImageView;
        _image->setObjectName(QStringLiteral("messageImage"));
        _image->setFixedSize(220, 160);
        _image->setCornerRadius(12);
        _image->setFit(NetworkImageView::Fit::Cover);
        // Twice the 220 by 160 shown, enough pixels for a screen with a scale of two.
        _image->setDecodeSize(QSize(440, 320));
        auto *error = new QLabel;
        error->setAlignment(Qt::AlignCenter);
        error->setPixmap(SvgIcon::pixmap(QStringLiteral("assets/icons/broken_image.svg"), QSize(32, 32),
                                         AppColors::textTertiary(), devicePixelRatioF()));
        _image->setErrorView(error);
        // A failed picture shrinks to 120 for the error icon, and a later load brings back 160.
        // With _image as the context, the connection ends when the view is deleted.
        connect(_image, &NetworkImageView::stateChanged, _image, [image = _image](NetworkImageView::State state) {
            image->setFixedHeight(state == NetworkImageView::State::Failed ? 120 : 160);
        });
        _image->installEventFilter(this);
        addToBubble(_image);
    }
    _image->setUrl(remoteUrl(url));
    // Reads the view back after setUrl and sets the height from its present state, so a reused
    // view does not depend on a stateChanged signal coming. An address that remoteUrl turned down
    // is empty here and gets 120.
    const bool missing = _image->url().isEmpty() || _image->state() == NetworkImageView::State::Failed;
    _image->setFixedHeight(missing ? 120 : 160);
    _body = _image;
}

// Draws only a tile with a play icon and the address as text; nothing is fetched, so the address
// does not go through remoteUrl.
void CommunityChatBubble::bindVideo(const QString &url)
{
    if (!_video) {
        _video = new QWidget;
        _video->setObjectName(QStringLiteral("videoTile"));
        _video->setFixedSize(220, 132);
        _video->setAutoFillBackground(true);
        QPalette palette = _video->palette();
        // Chosen once when the tile is built. This suffices because a theme change goes through
        // forgetViews and builds a new tile.
        palette.setColor(QPalette::Window, AppColors::isDark() ? QColor(0xFF111111) : QColor(0xFFBDBDBD));
        _video->setPalette(palette);
        auto *column = new QVBoxLayout(_video);
        column->setContentsMargins(8, 8, 8, 6);
        auto *play = new QLabel;
        play->setPixmap(SvgIcon::pixmap(QStringLiteral("assets/icons/play_arrow.svg"), QSize(54, 54), Qt::white,
                                        devicePixelRatioF()));
        column->addStretch();
        column->addWidget(play, 0, Qt::AlignCenter);
        column->addStretch();
        _videoAddress = plainLabel(11, whiteAt(0.7));
        column->addWidget(_videoAddress);
        _video->installEventFilter(this);
        addToBubble(_video);
    }
    // 204 is the tile's width of 220 less the side margins of 8 each.
    _videoAddress->setText(_videoAddress->fontMetrics().elidedText(url, Qt::ElideRight, 204));
    _body = _video;
}

void CommunityChatBubble::bindPostCard()
{
    const std::optional<qint64> postId = Rows::parseInt(QJsonValue(Rows::text(_row.value("related_id"))));
    const QString content = Rows::text(_row.value(QLatin1String("content"))).trimmed();
    // The message's own text is the title; without it the id is used, so post 42 reads "查看帖子 #42".
    const QString title =
        !content.isEmpty() ? content : QStringLiteral("查看帖子 #") + (postId ? QString::number(*postId) : QString());
    const QString cover = Rows::text(_row.value(QLatin1String("media_url"))).trimmed();

    if (!_postCard) {
        _postCard = new QWidget;
        _postCard->setObjectName(QStringLiteral("postCard"));
        _postCard->setMaximumWidth(260);
        auto *line = new QHBoxLayout(_postCard);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        _postCover = new NetworkImageView;
        _postCover->setFixedSize(72, 72);
        _postCover->setCornerRadius(8);
        line->addWidget(_postCover);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        _postKind = plainLabel(12, AppColors::textTertiary());
        _postKind->setText(QStringLiteral("帖子"));
        column->addWidget(_postKind);
        _postTitle = plainLabel(14, AppColors::textPrimary());
        _postTitle->setWordWrap(true);
        _postTitle->setMaximumHeight(_postTitle->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(_postTitle);
        _postHint = plainLabel(12, AppColors::textTertiary());
        _postHint->setText(QStringLiteral("点击查看详情"));
        column->addWidget(_postHint);
        line->addLayout(column, 1);
        _postCard->installEventFilter(this);
        addToBubble(_postCard);
    }
    // The cover of a former row is hidden when this row has none, which leaves its space to the
    // texts.
    _postCover->setVisible(!cover.isEmpty());
    if (!cover.isEmpty())
        _postCover->setUrl(remoteUrl(cover));
    const QColor grey = _isMine ? whiteAt(0.7) : AppColors::textTertiary();
    recolour(_postKind, grey);
    recolour(_postHint, grey);
    _postTitle->setText(title);
    recolour(_postTitle, _isMine ? QColor(Qt::white) : AppColors::textPrimary());
    if (postId)
        _postCard->setCursor(Qt::PointingHandCursor);
    else
        _postCard->unsetCursor();
    // eventFilter reads the id from here at a tap. An invalid QVariant removes the property, so a
    // reused card does not keep the id of the post it showed before.
    _postCard->setProperty("postId", postId ? QVariant(*postId) : QVariant());
    _body = _postCard;
}

void CommunityChatBubble::bindFailure()
{
    // Only an own row whose status is exactly "failed" shows this line; a reused bubble hides the
    // one it may have from another row.
    if (!_isMine || _row.value(QLatin1String("status")) != QJsonValue(QStringLiteral("failed"))) {
        if (_failure)
            _failure->hide();
        return;
    }
    if (!_failure) {
        _failure = new QWidget;
        auto *line = new QHBoxLayout(_failure);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        _failureText = plainLabel(11, whiteAt(0.7));
        line->addWidget(_failureText);
        // As wide as the reason and 重试 need: the two stay together under a wider text.
        _bubbleColumn->addWidget(_failure, 0, Qt::AlignRight);
    }
    const QString reason = Rows::text(_row.value(QLatin1String("failure_message"))).trimmed();
    _failureText->setText(reason.isEmpty() ? QStringLiteral("发送失败") : reason);
    const bool retryable = _row.value(QLatin1String("retryable")) == QJsonValue(true);
    // The button is built with the first row that can be retried and is then only shown or hidden.
    // It sits inside _failure, so it also disappears with that line.
    if (retryable && !_retry) {
        _retry = new QPushButton(QStringLiteral("↻ 重试"));
        _retry->setObjectName(QStringLiteral("retryButton"));
        _retry->setFlat(true);
        _retry->setCursor(Qt::PointingHandCursor);
        _retry->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 11px; }"));
        connect(_retry, &QPushButton::clicked, this, &CommunityChatBubble::retryClicked);
        _failure->layout()->addWidget(_retry);
    }
    if (_retry)
        _retry->setVisible(retryable);
    _failure->show();
}

// Deleting _line takes the whole bubble with it: child widgets, layouts and the spacers they own.
// The pointers into it must all be cleared, since the binders take null to mean "not built yet"; a
// view added to this class needs its pointer cleared here too. _row and _isMine stay, so bind()
// can restore the row.
void CommunityChatBubble::forgetViews()
{
    delete _notice;
    delete _line;
    _notice = nullptr;
    _line = nullptr;
    _lineLayout = nullptr;
    _avatar = nullptr;
    _bubble = nullptr;
    _bubbleColumn = nullptr;
    _name = _time = _quoteText = _videoAddress = _postKind = _postTitle = _postHint = _failureText = nullptr;
    _text = nullptr;
    _nameGap = _timeGap = nullptr;
    _quoteHolder = _quote = _body = _video = _postCard = _failure = nullptr;
    _image = _postCover = nullptr;
    _retry = nullptr;
}

// Watches the avatar, the bubble, the quote and the bodies, and tells them apart by the watched
// widget. Presses and moves only steer the hold timer and go on to their view; a context menu
// request and a tap on a quote or a post card end here.
bool CommunityChatBubble::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // A request for the context menu, such as a right click, counts as a long press without
    // waiting for the timer. Returning true keeps the view from handling it as well.
    if (event->type() == QEvent::ContextMenu) {
        if (widget && widget == _avatar)
            Q_EMIT avatarLongPressed();
        else
            Q_EMIT longPressed();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        _holdOnAvatar = widget && widget == _avatar;
        _holdFired = false;
        // Kept in global coordinates, because later events may be reported by a different view
        // with its own origin.
        _holdStart = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        // An event that its view does not accept goes on to the parent, so one press can come
        // through here more than once. Starting a running timer restarts it, which leaves a single
        // timeout.
        _hold->start();
    }
    // A press that moves is selecting text, not a long press.
    if (event->type() == QEvent::MouseMove && _hold->isActive()
        && (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - _holdStart).manhattanLength()
               >= QApplication::startDragDistance())
        _hold->stop();
    if (event->type() == QEvent::MouseButtonRelease && widget) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const bool held = _holdFired;
        _hold->stop();
        _holdFired = false;
        // The view that took the press also gets the release when the pointer has left it, so the
        // position is checked: letting go outside cancels the tap.
        if (mouse->button() == Qt::LeftButton && !held && widget->rect().contains(mouse->pos())) {
            if (_quote && (widget == _quote || widget->parentWidget() == _quote)) {
                Q_EMIT quoteTapped(Rows::parseInt(_row.value(QLatin1String("quote_message_id"))));
                return true;
            }
            if (widget == _postCard && widget->property("postId").isValid()) {
                // Outside a navigator nothing opens, but the tap still counts as handled. A card
                // without a post id does not get this far.
                if (Navigator *navigator = Navigator::of(this))
                    startDetached(
                        pushRoute(navigator, AppRoutes::postDetailId(widget->property("postId").toLongLong())));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Measuring has a side effect: the bubble keeps the limit for the width asked about, even if the
// row is not given it. resizeEvent sets the limit again from the real width.
int CommunityChatBubble::heightForWidth(int width) const
{
    // The list measures a row before it gives the row that width (a new row, a
    // resized list): the bubble's widest size must already follow it.
    const_cast<CommunityChatBubble *>(this)->applyBubbleWidth(width);
    return QWidget::heightForWidth(width);
}

void CommunityChatBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyBubbleWidth(width());
}

void CommunityChatBubble::applyBubbleWidth(int rowWidth)
{
    // At most 72 percent of the row, but no less than 160: a row of 500 allows 360, while one of
    // 200 would give 144 and gets 160.
    const int widest = std::max(160, int(rowWidth * 0.72));
    // A row that shows only a notice may have no bubble yet. Leaving early at an unchanged limit
    // also keeps repeated measuring from invalidating the layout each time.
    if (!_bubble || _bubble->maximumWidth() == widest)
        return;
    _bubble->setMaximumWidth(widest);
    _line->updateGeometry();
}
