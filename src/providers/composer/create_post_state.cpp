/*
 * Words the progress line: pictures are counted from two upwards.
 */
#include "providers/composer/create_post_state.h"

QString CreatePostState::uploadStatusText() const
{
    // The cast cuts decimals off, so 0.999 shows as 99.
    const QString percent = QString::number(qint64(uploadProgress * 100));
    if (imageTotal >= 2)
        return QStringLiteral("上传中 %1/%2 (%3%)").arg(uploadedCount).arg(imageTotal).arg(percent);
    if (uploadProgress > 0)
        return QStringLiteral("上传中 ") + percent + QLatin1Char('%');
    return QStringLiteral("发布中...");
}
