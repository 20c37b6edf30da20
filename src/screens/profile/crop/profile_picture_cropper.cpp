/*
 * Offers two ways of framing a picture behind one interface: the crop screen and the crop sheet.
 * Each adapter opens its page, waits for it to close and passes the answer on unchanged; neither
 * holds state, so one instance can serve repeated calls.
 */
#include "screens/profile/crop/profile_picture_cropper.h"

#include "crop/crop_page.h"
#include "screens/profile/crop/image_crop_screen.h"

namespace {

class CropScreenCropper : public ProfilePictureCropper {
public:
    QCoro::Task<std::optional<QByteArray>> crop(QWidget *from, QByteArray picture, CropShape shape,
                                                std::optional<double> aspectRatio) override
    {
        // A circle is always square, so its ratio is not passed on.
        auto opening = ImageCropScreen::open(from, std::move(picture), shape,
                                             shape == CropShape::circle ? std::nullopt : aspectRatio);
        co_return co_await std::move(opening);
    }
};

class CropSheetCropper : public ProfilePictureCropper {
public:
    // The shape is left unnamed because the sheet frames by ratio alone; a circle request gets a
    // rectangle too.
    QCoro::Task<std::optional<QByteArray>> crop(QWidget *from, QByteArray picture, CropShape,
                                                std::optional<double> aspectRatio) override
    {
        CropConfig config;
        config.aspectRatio = aspectRatio;
        auto opening = CropPage::open(from, std::move(picture), config);
        co_return co_await std::move(opening);
    }
};

} // namespace

std::shared_ptr<ProfilePictureCropper> ProfilePictureCropper::cropScreen()
{
    return std::make_shared<CropScreenCropper>();
}

std::shared_ptr<ProfilePictureCropper> ProfilePictureCropper::cropSheet()
{
    return std::make_shared<CropSheetCropper>();
}
