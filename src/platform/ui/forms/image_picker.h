#pragma once

#include "platform/system/picked_file.h"

#include <QList>

#include <memory>
#include <optional>

#include <qcorotask.h>

class QWidget;

// Lets the user choose pictures from the machine. The application's picker
// is a file dialog; tests hand screens their own.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // Several pictures at once, in the order chosen; empty when the user
    // cancelled. `imageQuality` (0 to 100) is the quality a picker that
    // re-encodes should keep. Throws when the pictures cannot be offered.
    virtual QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *parent, int imageQuality) = 0;
    // One picture, or nothing when the user cancelled; the quality as above
    // (none: as the file is). Throws when the picture cannot be offered.
    virtual QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *parent, std::optional<int> imageQuality) = 0;
    // Several pictures and videos at once, in the order chosen; otherwise as
    // pickMultiImage, which serves a picker that offers pictures only.
    virtual QCoro::Task<QList<PickedFile>> pickMultiMedia(QWidget *parent, int imageQuality)
    {
        return pickMultiImage(parent, imageQuality);
    }

    // The file dialog of the desktop.
    static std::shared_ptr<ImagePicker> fileDialog();
};

// One picture at `imageQuality`; when the picker cannot offer it so, asks once
// more for the picture as the file is (that second failure is thrown).
QCoro::Task<std::optional<PickedFile>> pickImageOrAsIs(std::shared_ptr<ImagePicker> picker, QWidget *parent,
                                                       int imageQuality);
