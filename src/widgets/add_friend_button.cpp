/*
 * Sends a friend request on a click and paints a pill whose look follows the loading and sent
 * flags. The constructor asks for the present relation, and both that query and the request run as
 * detached coroutines that may outlive the button. Each therefore holds a QPointer and tests it
 * after its wait before touching the button. A failed query changes nothing, while a failed
 * request ends in a snack bar and leaves the button ready for another try.
 */
#include "widgets/add_friend_button.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/profile/friendship_notifier.h"
#include "services/api/api_failure_message.h"
#include "services/api/social/friend_service.h"

#include <QFontMetrics>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>

#include <stdexcept>

AddFriendButton::AddFriendButton(qint64 userId, int height, QMargins padding, QWidget *parent)
    : QAbstractButton(parent), _userId(userId), _height(height), _padding(padding),
      _spinner(new ProgressRing(this, 12, 2))
{
    setObjectName(QStringLiteral("addFriendButton"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // sizeHint() measures the label in this font, so changing it changes the button's width.
    QFont small = font();
    small.setPixelSize(12);
    small.setWeight(QFont::DemiBold);
    setFont(small);
    setText(QStringLiteral("添加好友"));
    _spinner->hide();
    connect(this, &QAbstractButton::clicked, this, &AddFriendButton::_sendRequest);
    _initStatus();
}

void AddFriendButton::_initStatus()
{
    // The values are passed as parameters because those are copied into the coroutine frame;
    // captures would die with the temporary lambda at the end of this statement.
    startDetached(
        [](QPointer<AddFriendButton> self, qint64 userId) -> QCoro::Task<> {
            try {
                auto request = FriendService::instance().checkStatus(userId);
                const RawApiResponse answer = co_await std::move(request);
                if (!self || !answer.success || !answer.data)
                    co_return;
                // An answer without a status counts as "none" and leaves the button offering a
                // request.
                const QString status =
                    answer.data->toObject().value(QLatin1String("status")).toString(QStringLiteral("none"));
                if (status == QLatin1String("accepted")) {
                    // sizeHint() reads this flag, so it must be set before updateGeometry() makes
                    // the layout ask again.
                    self->_alreadyFriends = true;
                    self->hide();
                    self->updateGeometry();
                } else if (status == QLatin1String("pending")) {
                    self->_requestSent = true;
                    self->setText(QStringLiteral("已发送"));
                    self->update();
                }
            } catch (...) {
            }
        }(QPointer<AddFriendButton>(this), _userId),
        QStringLiteral("friend status"));
}

void AddFriendButton::_sendRequest()
{
    // Loading blocks a second click during the wait. The sent flag is not cleared anywhere in this
    // class, so it blocks further clicks for the button's lifetime.
    if (_isLoading || _requestSent)
        return;
    // Looked up before loading begins, so a click without a container leaves no spinner running.
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        return;
    // Must precede the coroutine, which runs at once up to its first wait: if the notifier is gone
    // it reaches setLoading(false) without suspending, and a later true would stick.
    setLoading(true);
    startDetached(
        [](QPointer<AddFriendButton> self, QPointer<FriendshipNotifier> friendships, qint64 userId) -> QCoro::Task<> {
            try {
                // Thrown so that a vanished notifier takes the same path as a network error.
                if (!friendships)
                    throw std::runtime_error("the friendships of the session are gone");
                auto request = friendships->sendRequest(userId);
                const RawApiResponse answer = co_await std::move(request);
                if (!self)
                    co_return;
                if (answer.success) {
                    self->_requestSent = true;
                    self->setText(QStringLiteral("已发送"));
                    self->showSnackBar(QStringLiteral("好友请求已发送"));
                } else {
                    self->showSnackBar(apiFailureMessage(answer, QStringLiteral("发送失败，请重试")));
                }
            } catch (...) {
                if (self)
                    self->showSnackBar(QStringLiteral("网络错误"));
            }
            // Placed after the try block so that success, refusal and exception all end the
            // loading state.
            if (self)
                self->setLoading(false);
        }(QPointer<AddFriendButton>(this), &container->readNotifier(friendshipProvider), _userId),
        QStringLiteral("friend request"));
}

// No layout places the spinner, so it is centred again from the current size at each change, and
// its colour is read afresh from the palette.
void AddFriendButton::setLoading(bool loading)
{
    _isLoading = loading;
    _spinner->setColor(AppColors::textSecondary());
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
    _spinner->setVisible(loading);
    update();
}

void AddFriendButton::showSnackBar(const QString &text)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, {}, SnackBarRequest::quickDuration});
}

QSize AddFriendButton::sizeHint() const
{
    if (_alreadyFriends)
        return {0, 0};
    // Measures the first label rather than the current text, so the pill keeps its width once it
    // reads "已发送". A label 48 pixels wide with the default padding gives 80 by 32.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("添加好友"));
    return {textWidth + _padding.left() + _padding.right(), _height};
}

void AddFriendButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels, so it stays sharp and
    // inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor border =
        _requestSent ? AppColors::borderLight() : QColor::fromRgba(AppColors::isDark() ? 0xFF536471 : 0xFFCFD9DE);
    painter.setPen(QPen(border, 1));
    painter.setBrush(_requestSent ? QColor::fromRgba(AppColors::isDark() ? 0xFF1C1C1E : 0xFFF2F2F2)
                                  : QColor(Qt::transparent));
    // At height 32 the pill is 31 high and the radius 15.5, giving round ends; the cap of 20
    // matters only above height 41.
    painter.drawRoundedRect(pill, qMin(20.0, pill.height() / 2), qMin(20.0, pill.height() / 2));
    // The background and border stay while loading; only the text makes way for the spinner.
    if (_isLoading)
        return;
    painter.setPen(_requestSent ? AppColors::textSecondary() : AppColors::textPrimary());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
