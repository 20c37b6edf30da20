/*
 * Lays out the comment bar and keeps its height and its send slot in step with the text. Each
 * edit, typed or set by code, comes through textChanged to onTextChanged, which refreshes
 * _hasText, the slot and the field's height. The bar sends nothing itself: it emits requests, and
 * its owner answers through setText, setReplyingTo and setSending.
 */
#include "widgets/comments/comment_input_bar.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/submit_keys.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Also the least height of the field, so a short field is level with the buttons beside it.
constexpr int slotSide = 36;
constexpr int maxFieldHeight = 120;
constexpr int fieldPixels = 15;

// A square button that is only an icon tinted in a colour of the look (drawn
// darker while pressed), tinted again after every change of the look; its
// name shows on hover.
class IconButton : public QAbstractButton {
public:
    IconButton(const QString &asset, const QString &name, int iconSide, int side, std::function<QColor()> lookTint)
    {
        setToolTip(name);
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        // A click on the button does not take the keyboard focus, so the caret stays in the field.
        setFocusPolicy(Qt::NoFocus);
        setIconSize(QSize(iconSide, iconSide));
        followTheme(this, [this, asset, lookTint = std::move(lookTint)] {
            const QColor tint = lookTint();
            QIcon icon(SvgIcon::pixmap(asset, iconSize(), tint, devicePixelRatioF()));
            // The darker pixmap is filed under Active, and paintEvent picks it by isDown().
            icon.addPixmap(SvgIcon::pixmap(asset, iconSize(), tint.darker(130), devicePixelRatioF()), QIcon::Active);
            setIcon(icon);
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPixmap shown = icon().pixmap(iconSize(), devicePixelRatioF(), isDown() ? QIcon::Active : QIcon::Normal);
        painter.drawPixmap((width() - iconSize().width()) / 2, (height() - iconSize().height()) / 2, shown);
    }
};

QColor accent()
{
    return AppColors::accent();
}

} // namespace

// The parts are made without a parent; the layouts below and the stacked widget take them over as
// they are added.
CommentInputBar::CommentInputBar(QWidget *parent)
    : QWidget(parent), _replyStrip(new QWidget), _replyLabel(new ElidedLabel),
      _closeReply(new IconButton(QStringLiteral("assets/icons/close.svg"), QStringLiteral("取消回复"), 14, 28,
                                 &AppColors::textSecondary)),
      _emoji(new IconButton(QStringLiteral("assets/icons/emoji_outlined.svg"), QStringLiteral("表情"), 24, slotSide,
                            &accent)),
      _field(new PlainTextField), _sendSlot(new QStackedWidget),
      _send(new IconButton(QStringLiteral("assets/icons/send.svg"), QStringLiteral("发送"), 22, slotSide, &accent)),
      _spinner(new ProgressRing(nullptr, 20, 2))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    // The name ties the style to the strip alone; without it the children would take on the tinted
    // background too.
    _replyStrip->setObjectName(QStringLiteral("commentReplyStrip"));
    QColor tint = accent();
    tint.setAlpha(26);
    _replyStrip->setStyleSheet(
        QStringLiteral("#commentReplyStrip { background: rgba(%1, %2, %3, %4); border-radius: 8px; }")
            .arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue())
            .arg(tint.alpha()));
    auto *strip = new QHBoxLayout(_replyStrip);
    strip->setContentsMargins(10, 2, 2, 2);
    strip->setSpacing(6);
    strip->addWidget(new SvgIconView(QStringLiteral("assets/icons/reply.svg"), QSize(16, 16), accent()));
    setFontStyle(_replyLabel, 13);
    setTextColor(_replyLabel, accent());
    strip->addWidget(_replyLabel, 1);
    strip->addWidget(_closeReply);
    connect(_closeReply, &QAbstractButton::clicked, this, &CommentInputBar::cancelReplyRequested);
    _replyStrip->hide();
    column->addWidget(_replyStrip);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    connect(_emoji, &QAbstractButton::clicked, this, &CommentInputBar::emojiRequested);
    row->addWidget(_emoji, 0, Qt::AlignBottom);

    _field->setPlaceholderText(QStringLiteral("写评论..."));
    // Tab leaves the field instead of typing a tab character.
    _field->setTabChangesFocus(true);
    _field->setFrameShape(QFrame::NoFrame);
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->document()->setDocumentMargin(8);
    QFont fieldFont = _field->font();
    fieldFont.setPixelSize(fieldPixels);
    _field->setFont(fieldFont);
    _field->setObjectName(QStringLiteral("commentField"));
    followTheme(_field, [field = _field] {
        field->setStyleSheet(QStringLiteral("#commentField { background: %1; border-radius: 18px; color: %2; }")
                                 .arg(AppColors::backgroundSecondary().name(), AppColors::textPrimary().name()));
    });
    // A new width wraps the text anew without a textChanged, so resizes are watched as well.
    _field->installEventFilter(this);
    // Emits whatever the field holds, blank text and repeats during a send included; the receiver
    // has to sort these out.
    SubmitKeys::bind(_field, SubmitKeys::Key::Enter, [this] { Q_EMIT sendRequested(_field->toPlainText()); });
    connect(_field, &QPlainTextEdit::textChanged, this, &CommentInputBar::onTextChanged);
    row->addWidget(_field, 1, Qt::AlignBottom);

    _spinner->setColor(accent());
    auto *spinnerHolder = new QWidget;
    (new QHBoxLayout(spinnerHolder))->addWidget(_spinner, 0, Qt::AlignCenter);
    spinnerHolder->layout()->setContentsMargins(0, 0, 0, 0);
    connect(_send, &QAbstractButton::clicked, this, [this] { Q_EMIT sendRequested(_field->toPlainText()); });
    // The order of the pages is the index used by updateSendSlot: 0 empty, 1 spinner, 2 send
    // button.
    _sendSlot->addWidget(new QWidget); // nothing to send
    _sendSlot->addWidget(spinnerHolder);
    _sendSlot->addWidget(_send);
    _sendSlot->setFixedSize(slotSide, slotSide);
    row->addWidget(_sendSlot, 0, Qt::AlignBottom);
    column->addLayout(row);

    // No textChanged has come yet, so the first height and page are set by hand.
    fitFieldHeight();
    updateSendSlot();
}

void CommentInputBar::setText(const QString &text)
{
    // setPlainText emits textChanged, which updates the slot and the height, and leaves the caret
    // at the start.
    _field->setPlainText(text);
    _field->moveCursor(QTextCursor::End);
}

void CommentInputBar::setReplyingTo(const std::optional<QString> &name)
{
    _replyStrip->setVisible(name.has_value());
    _replyLabel->setText(name ? QStringLiteral("回复 ") + *name : QString());
}

void CommentInputBar::setSending(bool sending)
{
    _sending = sending;
    updateSendSlot();
}

void CommentInputBar::onTextChanged()
{
    // Text of blanks and line breaks alone counts as nothing to send.
    _hasText = !_field->toPlainText().trimmed().isEmpty();
    updateSendSlot();
    fitFieldHeight();
}

void CommentInputBar::updateSendSlot()
{
    if (_sending)
        _sendSlot->setCurrentIndex(1);
    else
        _sendSlot->setCurrentIndex(_hasText ? 2 : 0);
}

void CommentInputBar::fitFieldHeight()
{
    const int lineHeight = _field->fontMetrics().lineSpacing();
    int lines = 0;
    // A block is a paragraph and lineCount its wrapped lines. One not laid out yet reports 0 and
    // still counts as one line.
    for (QTextBlock block = _field->document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    const int margins = 2 * int(_field->document()->documentMargin()) + 4;
    // With a line spacing of 20 the margins add 2 * 8 + 4 = 20: three lines give 80, while six
    // would give 140 and stop at 120, where the field scrolls.
    _field->setFixedHeight(qBound(slotSide, lines * lineHeight + margins, maxFieldHeight));
}

void CommentInputBar::insertEmoji(const QString &emoji)
{
    QTextCursor cursor = _field->textCursor();
    cursor.insertText(emoji); // replaces a selection, else goes in at the caret
    // textCursor() returned a copy, so it is set back to move the field's own caret.
    _field->setTextCursor(cursor);
    _field->setFocus();
}

bool CommentInputBar::eventFilter(QObject *watched, QEvent *event)
{
    // Setting the height causes a resize of its own; it counts the same lines again, and setting
    // an equal height ends the round.
    if (watched == _field && event->type() == QEvent::Resize)
        fitFieldHeight();
    return QWidget::eventFilter(watched, event);
}

void CommentInputBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::background());
    painter.fillRect(QRect(0, 0, width(), 1), AppColors::borderDivider());
}
