#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

#include <qcorotask.h>

class QWidget;

// Frames a picked picture before it becomes an avatar or a cover. Answers
// the framed picture as PNG bytes, or nothing when the user closed the
// cropper without confirming (the picture then goes up as it was picked).
class ProfilePictureCropper {
public:
    enum class Shape { circle, rectangle };

    virtual ~ProfilePictureCropper() = default;

    // `aspectRatio` is width over height, for the rectangle.
    virtual QCoro::Task<std::optional<QByteArray>> crop(QWidget *from, QByteArray picture, Shape shape,
                                                        std::optional<double> aspectRatio) = 0;

    // Stands in for the crop screen until it lands: answers nothing, so the
    // picture is uploaded uncropped.
    static std::shared_ptr<ProfilePictureCropper> uncroppedStandIn();
};
