/*
 * Asks for a yes or no on a picture whose preview is scaled off the UI thread. The constructor
 * fixes the picture label's size first, so the dialog is laid out before there are pixels to show,
 * then starts showSmallCopy, which fills the label later.
 */
#include "widgets/chat/picture_send_preview.h"

#include "platform/async/task_helpers.h"
#include "platform/images/picture_scaling.h"
#include "platform/ui/overlays/dialog_answer.h"
#include "platform/ui/overlays/dialog_frame.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

// The logical size the picture shows at: within the bound, never blown up.
QSize shownSize(QSize picture)
{
    const QSize bound = PictureSendPreview::previewBound;
    if (picture.isEmpty())
        return bound;
    if (picture.width() <= bound.width() && picture.height() <= bound.height())
        return picture;
    // A 640x240 picture becomes 320x120. A very flat one, 4000x5, would come out as 320x0, so both
    // sides are kept at 1 or more.
    return picture.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

PictureSendPreview::PictureSendPreview(const QImage &picture, QWidget *parent)
    : QDialog(parent), _picture(new QLabel(this)), _cancel(new QPushButton(QStringLiteral("取消"), this)),
      _send(new QPushButton(QStringLiteral("发送"), this))
{
    setModal(true);
    setObjectName(QStringLiteral("pictureSendPreview"));
    _picture->setObjectName(QStringLiteral("previewPicture"));
    const QSize size = shownSize(picture.size());
    _picture->setFixedSize(size);
    _picture->setAlignment(Qt::AlignCenter);
    auto *title = new QWidget(this);
    title->hide();
    layOutDialogFrame(this, title, _picture, _cancel, _send);
    // The label's size is logical, the copy's is in device pixels: 320x120 at ratio 2 asks for
    // 640x240.
    startDetached(showSmallCopy(picture, size * devicePixelRatioF()), QStringLiteral("picture preview"));
}

QCoro::Task<> PictureSendPreview::showSmallCopy(QImage picture, QSize size)
{
    // The dialog may be gone when the scaling ends, so the ratio is read before the wait and self
    // is checked after it.
    QPointer<PictureSendPreview> self(this);
    const qreal ratio = devicePixelRatioF();
    QFuture<QImage> scaling =
        QtConcurrent::run([picture, size] { return smoothlyScaled(picture, size, Qt::KeepAspectRatio); });
    QImage small = co_await scaling;
    if (!self)
        co_return;
    small.setDevicePixelRatio(ratio);
    self->_picture->setPixmap(QPixmap::fromImage(small));
}

QCoro::Task<bool> PictureSendPreview::ask(QWidget *parent, QImage picture)
{
    return askAccepted(new PictureSendPreview(picture, parent));
}
