/*
 * Shows how far an outgoing message has come: a failure text with an optional retry, an upload
 * percentage, a spinner or a tick. The constructor builds the child widgets once; setMessage()
 * then picks one kind from the message and shows only the widgets that belong to it. None of them
 * is hidden before that, so setMessage() has to run before the line is shown.
 */
#include "screens/chat/send_status_icon.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

const QColor failureRed(0xE0, 0x24, 0x5E);
const QColor unreadGrey = QColor::fromRgba(0xFF68757A);

} // namespace

SendStatusIcon::SendStatusIcon(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    _label = new PlainLabel;
    setFontStyle(_label, 11);
    row->addWidget(_label);
    auto *retry = new QToolButton;
    retry->setText(QStringLiteral("重试"));
    retry->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/refresh.svg"), QSize(12, 12), failureRed)));
    retry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    retry->setAutoRaise(true);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 11px; border: none; padding: 0 2px; }")
                             .arg(failureRed.name()));
    // Reads _onRetry at the click, so this one connection serves whichever message was set last.
    connect(retry, &QToolButton::clicked, this, [this] {
        if (_onRetry)
            _onRetry();
    });
    _retry = retry;
    row->addWidget(_retry);
    _spinner = new ProgressRing(nullptr, 12, 2);
    static_cast<ProgressRing *>(_spinner)->setColor(AppColors::textTertiary());
    row->addWidget(_spinner);
    _tick = new SvgIconView(QStringLiteral("assets/icons/done_all.svg"), QSize(14, 14), unreadGrey);
    row->addWidget(_tick);
    // As tall as its tallest state but a retry, so that a message going from its upload to its tick
    // does not move the messages above it. The line's height is that of its Chinese text.
    _label->setText(uploadText(1.0));
    setMinimumHeight(
        row->contentsMargins().top()
        + std::max({_label->sizeHint().height(), _spinner->sizeHint().height(), _tick->sizeHint().height()}));
}

// Missing progress counts as 0 and values outside 0 to 1 are clamped: 0.456 gives 46%, 1.2 gives
// 100%.
QString SendStatusIcon::uploadText(const std::optional<double> &progress)
{
    const double value = std::clamp(progress.value_or(0.0), 0.0, 1.0);
    return QStringLiteral("上传中 %1%").arg(std::lround(value * 100));
}

// The failed and uploading statuses are tested before the id, so such a message keeps its own look
// while it still has a local id; otherwise an id from firstLocalId up counts as sending, whatever
// its status says.
void SendStatusIcon::setMessage(const Message &message, std::function<void()> onRetry)
{
    _onRetry = std::move(onRetry);
    // Reset here because only the delivered branch sets it; a value from the previous message
    // would otherwise remain.
    _read = false;
    if (message.status == QLatin1String("failed")) {
        _kind = Kind::failed;
        const QString reason = message.failureMessage.value_or(QString()).trimmed();
        _label->setText(reason.isEmpty() ? QStringLiteral("发送失败") : reason);
        setTextColor(_label, failureRed);
    } else if (message.status == QLatin1String("uploading")) {
        _kind = Kind::uploading;
        // Missing or zero progress leaves the spinner running; 0.3 switches to the label with 30%.
        _uploadReported = message.uploadProgress.value_or(0.0) > 0;
        _label->setText(uploadText(message.uploadProgress));
        setTextColor(_label, &AppColors::textSecondary);
    } else if (message.status == QLatin1String("sending") || message.id >= firstLocalId) {
        _kind = Kind::sending;
    } else {
        _kind = Kind::delivered;
        _read = message.isRead;
        static_cast<SvgIconView *>(_tick)->setTint(_read ? AppColors::accent() : unreadGrey);
    }
    // An upload that has not reported yet runs without a figure: "0%" would say it is not moving.
    const bool uploadFigure = _kind == Kind::uploading && _uploadReported;
    _label->setVisible(_kind == Kind::failed || uploadFigure);
    _retry->setVisible(_kind == Kind::failed && message.canRetry() && _onRetry);
    _spinner->setVisible(_kind == Kind::sending || (_kind == Kind::uploading && !uploadFigure));
    _tick->setVisible(_kind == Kind::delivered);
}

QString SendStatusIcon::text() const
{
    // The label keeps its last text while hidden, hence the check. isHidden() follows the label's
    // own setVisible(), so the text is also returned while the parent is not on screen.
    return _label->isHidden() ? QString() : _label->text();
}
