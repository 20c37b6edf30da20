#pragma once

#include "screens/profile/crop/image_crop_geometry.h"

#include <QByteArray>

#include <memory>
#include <optional>

#include <qcorotask.h>

class QWidget;

// Frames a picked picture before it becomes an avatar or a cover. Answers
// the framed picture as PNG bytes, or nothing when the user closed the
// cropper without confirming (the picture then goes up as it was picked).
// Screens take the application's croppers by default; tests hand their own.
class ProfilePictureCropper {
public:
    virtual ~ProfilePictureCropper() = default;

    // `aspectRatio` is width over height; the circle ignores it.
    virtual QCoro::Task<std::optional<QByteArray>> crop(QWidget *from, QByteArray picture, CropShape shape,
                                                        std::optional<double> aspectRatio) = 0;

    // The full-window crop screen, pushed on the navigator holding `from`.
    static std::shared_ptr<ProfilePictureCropper> cropScreen();
    // The crop page in a bottom sheet over `from`; the frame is always a
    // rectangle in the given ratio.
    static std::shared_ptr<ProfilePictureCropper> cropSheet();
};
