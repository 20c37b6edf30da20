/*
 * Shows how far a picture's download has come, as a ring with a line of text below it. The image's
 * downloadProgress signal drives both: showProgress hands the same byte pair to the ring and to
 * progressText.
 */
#include "widgets/media/image_download_progress.h"

#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/text/plain_label.h"

#include <QVBoxLayout>

ImageDownloadProgress::ImageDownloadProgress(NetworkImageView *image, QWidget *parent)
    : QWidget(parent), _ring(new ProgressRing(this, 32, 3)), _text(new PlainLabel(progressText(0, -1), this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _ring->setColor(QColor(255, 255, 255, qRound(255 * 0.7)));
    setFontStyle(_text, 12);
    setTextColor(_text, QColor(255, 255, 255, qRound(255 * 0.54)));
    auto *column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    column->addWidget(_ring, 0, Qt::AlignCenter);
    column->addWidget(_text, 0, Qt::AlignCenter);
    // The image is not stored. The connection ends by itself when either object is destroyed, so
    // the two may go in any order.
    connect(image, &NetworkImageView::downloadProgress, this, &ImageDownloadProgress::showProgress);
}

QString ImageDownloadProgress::progressText(qint64 received, qint64 total)
{
    if (total <= 0)
        return QStringLiteral("加载中...");
    // Whole kilobytes of 1024 bytes, cut rather than rounded: 1,000,000 / 1024 gives 976.
    return QString::number(received / 1024) + QStringLiteral(" / ") + QString::number(total / 1024)
           + QStringLiteral(" KB");
}

QString ImageDownloadProgress::text() const
{
    return _text->text();
}

void ImageDownloadProgress::showProgress(qint64 received, qint64 total)
{
    // The same test as in progressText, so ring and text switch together, and it keeps a zero
    // total out of the division.
    _ring->setValue(total > 0 ? std::optional<double>(double(received) / double(total)) : std::nullopt);
    _text->setText(progressText(received, total));
}
