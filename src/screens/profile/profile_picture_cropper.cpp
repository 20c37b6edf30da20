/*
 * Supplies a cropper whose task ends without waiting and with an empty answer, whatever picture,
 * shape or ratio it gets.
 */
#include "screens/profile/profile_picture_cropper.h"

namespace {

class UncroppedPictureStandIn : public ProfilePictureCropper {
public:
    QCoro::Task<std::optional<QByteArray>> crop(QWidget *, QByteArray, Shape, std::optional<double>) override
    {
        co_return std::nullopt;
    }
};

} // namespace

std::shared_ptr<ProfilePictureCropper> ProfilePictureCropper::uncroppedStandIn()
{
    return std::make_shared<UncroppedPictureStandIn>();
}
