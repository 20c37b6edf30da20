#include "screens/community/community_chat_bubble.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/community_chat/community_chat_rows.h"
#include "routes/app_routes.h"
#include "utils/app_date_utils.h"
#include "utils/image_utils.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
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

QCoro::Task<> pushRoute(QPointer<Navigator> navigator, QString name)
{
    if (!navigator)
        co_return;
    auto opening = navigator->pushNamed(name);
    co_await std::move(opening);
}

QString cssColour(const QColor &colour)
{
    return QStringLiteral("color: rgba(%1, %2, %3, %4);")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QLabel *plainLabel(const QString &text, int pixelSize, const QColor &colour, bool bold = false)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // A style sheet, not the palette: the application's style sheet would override a palette colour.
    label->setStyleSheet(cssColour(colour));
    return label;
}

QColor whiteAt(double alpha)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(alpha));
    return colour;
}

// Only http(s) pictures are fetched.
QUrl remoteUrl(const QString &reference)
{
    const QUrl url(ImageUtils::resolveUrl(reference));
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? url : QUrl();
}

// A rounded box in one colour; the bottom corner on the sender's side is sharper.
class BubbleFrame : public QWidget {
public:
    BubbleFrame(QColor colour, bool mine) : _colour(std::move(colour)), _mine(mine) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const double big = 16;
        const double small = 4;
        const double bottomLeft = _mine ? big : small;
        const double bottomRight = _mine ? small : big;
        QPainterPath path;
        path.moveTo(r.left() + big, r.top());
        path.arcTo(r.right() - 2 * big, r.top(), 2 * big, 2 * big, 90, -90);
        path.arcTo(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight, 0, -90);
        path.arcTo(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft, 270, -90);
        path.arcTo(r.left(), r.top(), 2 * big, 2 * big, 180, -90);
        path.closeSubpath();
        painter.fillPath(path, _colour);
    }

private:
    QColor _colour;
    bool _mine;
};

// A box with a bar along its left edge, for quotes.
class QuoteFrame : public QWidget {
public:
    QuoteFrame(QColor bar, QColor fill) : _bar(std::move(bar)), _fill(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect(), 6, 6);
        painter.fillPath(path, _fill);
        painter.setClipPath(path);
        painter.fillRect(QRectF(0, 0, 2.5, height()), _bar);
    }

private:
    QColor _bar;
    QColor _fill;
};

} // namespace

CommunityChatBubble::CommunityChatBubble(QWidget *parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(12, 0, 12, 8);
    _column->setSpacing(0);
    followTheme(this, [this] {
        if (_content)
            rebuild();
    });
}

QString CommunityChatBubble::formatTime(const QJsonValue &createdAt)
{
    if (!createdAt.isString())
        return {};
    const std::optional<QDateTime> time = AppDateUtils::parseServerTime(createdAt.toString());
    return time ? time->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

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
    if (row == _row && isMine == _isMine && _content)
        return;
    _row = row;
    _isMine = isMine;
    rebuild();
}

void CommunityChatBubble::rebuild()
{
    delete _content;
    _bubble = _avatar = _quote = _postCard = nullptr;
    _content = new QWidget(this);
    _column->addWidget(_content);
    auto *line = new QHBoxLayout(_content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);

    const QString type = Rows::messageType(_row);
    if (_row.value(QLatin1String("is_recalled")) == QJsonValue(true)) {
        QLabel *notice = plainLabel(QStringLiteral("消息已撤回"), 12, AppColors::textTertiary());
        QFont font = notice->font();
        font.setItalic(true);
        notice->setFont(font);
        line->addWidget(notice, 0, Qt::AlignHCenter);
        return;
    }
    if (type == QLatin1String("system")) {
        line->addWidget(buildNotice(Rows::text(_row.value(QLatin1String("content"))), true), 0, Qt::AlignHCenter);
        return;
    }
    if (_isMine) {
        line->addStretch();
        line->addWidget(buildBubble());
        line->addSpacing(8);
    } else {
        const QString name = senderName(_row);
        const QString avatarUrl = Rows::text(_row.value(QLatin1String("sender")).toObject().value("avatar_url"));
        line->addWidget(buildSenderAvatar(name, avatarUrl), 0, Qt::AlignTop);
        line->addSpacing(8);
        line->addWidget(buildBubble());
        line->addStretch();
    }
    applyBubbleWidth();
}

QWidget *CommunityChatBubble::buildBubble()
{
    const bool dark = AppColors::isDark();
    const QColor fill = _isMine ? AppColors::accent() : (dark ? QColor(0xFF2F3336) : QColor(0xFFEFF3F4));
    auto *bubble = new BubbleFrame(fill, _isMine);
    auto *column = new QVBoxLayout(bubble);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    const Qt::Alignment side = _isMine ? Qt::AlignRight : Qt::AlignLeft;

    if (!_isMine) {
        column->addWidget(plainLabel(senderName(_row), 11, AppColors::textSecondary(), true), 0, side);
        column->addSpacing(2);
    }
    if (_row.contains(QLatin1String("quote_message_id")) && _row.value(QLatin1String("quote_preview")).isString()
        && !_row.value(QLatin1String("quote_preview")).toString().isEmpty())
        column->addWidget(buildQuote(), 0, side);

    const QString type = Rows::messageType(_row);
    const QString content = Rows::text(_row.value(QLatin1String("content")));
    const QString mediaText = Rows::text(_row.value(QLatin1String("media_url")));
    column->addWidget(buildBody(type, content, mediaText.isEmpty() ? content : mediaText), 0, side);

    const QString time = formatTime(_row.value(QLatin1String("created_at")));
    column->addSpacing(4);
    column->addWidget(plainLabel(time, 10, _isMine ? whiteAt(0.7) : AppColors::textTertiary()), 0, side);

    if (_isMine && _row.value(QLatin1String("status")) == QJsonValue(QStringLiteral("failed"))) {
        auto *failure = new QHBoxLayout;
        failure->setSpacing(6);
        QString reason = Rows::text(_row.value(QLatin1String("failure_message"))).trimmed();
        failure->addWidget(plainLabel(reason.isEmpty() ? QStringLiteral("发送失败") : reason, 11, whiteAt(0.7)));
        if (_row.value(QLatin1String("retryable")) == QJsonValue(true)) {
            auto *retry = new QPushButton(QStringLiteral("↻ 重试"));
            retry->setObjectName(QStringLiteral("retryButton"));
            retry->setFlat(true);
            retry->setCursor(Qt::PointingHandCursor);
            retry->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 11px; }"));
            connect(retry, &QPushButton::clicked, this, &CommunityChatBubble::retryClicked);
            failure->addWidget(retry);
        }
        column->addLayout(failure);
    }
    _bubble = bubble;
    watchLongPress(bubble);
    return bubble;
}

QWidget *CommunityChatBubble::buildBody(const QString &type, const QString &content, const QString &media)
{
    if (type == QLatin1String("image"))
        return buildImage(media);
    if (type == QLatin1String("video"))
        return buildVideo(media);
    if (type == QLatin1String("post"))
        return buildPostCard();
    QLabel *text = plainLabel(content, 15, _isMine ? QColor(Qt::white) : AppColors::textPrimary());
    text->setObjectName(QStringLiteral("bubbleText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->installEventFilter(this);
    return text;
}

QWidget *CommunityChatBubble::buildQuote()
{
    const QColor bar = _isMine ? whiteAt(0.7) : AppColors::accent();
    QColor fill = _isMine ? whiteAt(0.15) : AppColors::accent();
    if (!_isMine)
        fill.setAlphaF(0.08f);
    auto *box = new QuoteFrame(bar, fill);
    box->setObjectName(QStringLiteral("quoteBox"));
    box->setMaximumWidth(240);
    box->setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 5, 8, 5);
    QLabel *text = plainLabel(_row.value(QLatin1String("quote_preview")).toString(), 12,
                              _isMine ? whiteAt(0.9) : AppColors::textPrimary());
    text->setWordWrap(true);
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(text);
    box->installEventFilter(this);
    text->installEventFilter(this);
    _quote = box;
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 6);
    column->addWidget(box);
    return holder;
}

QWidget *CommunityChatBubble::buildImage(const QString &url)
{
    auto *image = new NetworkImageView;
    image->setObjectName(QStringLiteral("messageImage"));
    image->setFixedSize(220, 160);
    image->setCornerRadius(12);
    image->setFit(NetworkImageView::Fit::Cover);
    image->setDecodeSize(QSize(440, 320));
    auto *error = new QLabel;
    error->setAlignment(Qt::AlignCenter);
    error->setPixmap(SvgIcon::pixmap(QStringLiteral("assets/icons/broken_image.svg"), QSize(32, 32),
                                     AppColors::textTertiary(), devicePixelRatioF()));
    image->setErrorView(error);
    connect(image, &NetworkImageView::stateChanged, image, [image](NetworkImageView::State state) {
        image->setFixedHeight(state == NetworkImageView::State::Failed ? 120 : 160);
    });
    image->setUrl(remoteUrl(url));
    if (image->url().isEmpty())
        image->setFixedHeight(120);
    watchLongPress(image);
    return image;
}

QWidget *CommunityChatBubble::buildVideo(const QString &url)
{
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("videoTile"));
    tile->setFixedSize(220, 132);
    tile->setAutoFillBackground(true);
    QPalette palette = tile->palette();
    palette.setColor(QPalette::Window, AppColors::isDark() ? QColor(0xFF111111) : QColor(0xFFBDBDBD));
    tile->setPalette(palette);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 8, 8, 6);
    auto *play = new QLabel;
    play->setPixmap(
        SvgIcon::pixmap(QStringLiteral("assets/icons/play_arrow.svg"), QSize(54, 54), Qt::white, devicePixelRatioF()));
    column->addStretch();
    column->addWidget(play, 0, Qt::AlignCenter);
    column->addStretch();
    QLabel *address = plainLabel(QString(), 11, whiteAt(0.7));
    address->setText(address->fontMetrics().elidedText(url, Qt::ElideRight, 204));
    column->addWidget(address);
    watchLongPress(tile);
    return tile;
}

QWidget *CommunityChatBubble::buildPostCard()
{
    const std::optional<qint64> postId = Rows::parseInt(QJsonValue(Rows::text(_row.value("related_id"))));
    const QString content = Rows::text(_row.value(QLatin1String("content"))).trimmed();
    const QString title =
        !content.isEmpty() ? content : QStringLiteral("查看帖子 #") + (postId ? QString::number(*postId) : QString());
    const QString cover = Rows::text(_row.value(QLatin1String("media_url"))).trimmed();

    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("postCard"));
    card->setMaximumWidth(260);
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    if (!cover.isEmpty()) {
        auto *image = new NetworkImageView;
        image->setFixedSize(72, 72);
        image->setCornerRadius(8);
        image->setUrl(remoteUrl(cover));
        line->addWidget(image);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    const QColor grey = _isMine ? whiteAt(0.7) : AppColors::textTertiary();
    column->addWidget(plainLabel(QStringLiteral("帖子"), 12, grey));
    QLabel *titleLabel = plainLabel(title, 14, _isMine ? QColor(Qt::white) : AppColors::textPrimary());
    titleLabel->setWordWrap(true);
    titleLabel->setMaximumHeight(titleLabel->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(titleLabel);
    column->addWidget(plainLabel(QStringLiteral("点击查看详情"), 12, grey));
    line->addLayout(column, 1);
    if (postId) {
        card->setCursor(Qt::PointingHandCursor);
        card->setProperty("postId", *postId);
    }
    card->installEventFilter(this);
    _postCard = card;
    return card;
}

QWidget *CommunityChatBubble::buildSenderAvatar(const QString &name, const QString &url)
{
    auto *avatar = new AvatarView(16);
    avatar->setObjectName(QStringLiteral("senderAvatar"));
    avatar->setName(name.isEmpty() ? QStringLiteral("?") : name);
    avatar->setInitialsShown(AvatarView::InitialsShown::OnFailure);
    if (url.isEmpty())
        avatar->setInitialsShown(AvatarView::InitialsShown::Always);
    else
        avatar->setUrl(remoteUrl(url));
    avatar->installEventFilter(this);
    _avatar = avatar;
    return avatar;
}

QWidget *CommunityChatBubble::buildNotice(const QString &text, bool pill)
{
    QLabel *label = plainLabel(text, 12, AppColors::textTertiary());
    label->setObjectName(QStringLiteral("systemNotice"));
    if (pill) {
        label->setContentsMargins(12, 4, 12, 4);
        label->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 14px; %2 }")
                                 .arg(AppColors::isDark() ? QStringLiteral("#2f3336") : QStringLiteral("#eff3f4"),
                                      cssColour(AppColors::textTertiary())));
    }
    return label;
}

void CommunityChatBubble::watchLongPress(QWidget *widget)
{
    widget->installEventFilter(this);
}

bool CommunityChatBubble::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    const bool onAvatar = widget && widget == _avatar;
    const auto longPress = [this, onAvatar] {
        if (onAvatar)
            Q_EMIT avatarLongPressed();
        else
            Q_EMIT longPressed();
    };
    if (event->type() == QEvent::ContextMenu) {
        longPress();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A held press counts as a long press, as on a touch screen.
            auto *timer = new QTimer(widget);
            timer->setObjectName(QStringLiteral("holdTimer"));
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [longPress, timer] {
                timer->setProperty("fired", true);
                longPress();
            });
            timer->start(holdMs);
        }
    }
    if (event->type() == QEvent::MouseButtonRelease && widget) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        bool held = false;
        for (QTimer *timer : widget->findChildren<QTimer *>(QStringLiteral("holdTimer"), Qt::FindDirectChildrenOnly)) {
            held = held || timer->property("fired").toBool();
            timer->stop();
            timer->deleteLater();
        }
        if (mouse->button() == Qt::LeftButton && !held && widget->rect().contains(mouse->pos())) {
            if (_quote && (widget == _quote || widget->parentWidget() == _quote)) {
                Q_EMIT quoteTapped(Rows::parseInt(_row.value(QLatin1String("quote_message_id"))));
                return true;
            }
            if (widget == _postCard && widget->property("postId").isValid()) {
                if (Navigator *navigator = Navigator::of(this))
                    startDetached(
                        pushRoute(navigator, AppRoutes::postDetailId(widget->property("postId").toLongLong())));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommunityChatBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyBubbleWidth();
}

void CommunityChatBubble::applyBubbleWidth()
{
    if (_bubble)
        _bubble->setMaximumWidth(std::max(160, int(width() * 0.72)));
}
