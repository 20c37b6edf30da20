/*
 * Offers pictures, or pictures and videos, through a modal file dialog and hands the chosen paths
 * back as PickedFile values. The dialog picker's methods are coroutines to fit the interface, but
 * the dialog blocks in its own event loop, so they finish without awaiting anything. The free
 * function at the end works with any picker and may ask it twice.
 */
#include "platform/ui/forms/image_picker.h"

#include "platform/ui/forms/page_file_dialog.h"

#include <QStandardPaths>

namespace {

const QString pictureFilter = QStringLiteral("图片 (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic *.heif)");
const QString mediaFilter =
    QStringLiteral("图片和视频 (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic *.heif *.mp4 *.mov *.avi *.mkv *.webm)");

QString picturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

// The platform's own open-file dialog, filtered to pictures (or to pictures
// and videos). The files are returned as chosen; they are read and re-encoded
// when uploaded.
class FileDialogImagePicker : public ImagePicker {
public:
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *parent, int) override
    {
        co_return pickFiles(parent, QStringLiteral("选择图片"), pictureFilter);
    }

    QCoro::Task<QList<PickedFile>> pickMultiMedia(QWidget *parent, int) override
    {
        co_return pickFiles(parent, QStringLiteral("选择图片或视频"), mediaFilter);
    }

    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *parent, std::optional<int>) override
    {
        const QStringList paths =
            PageFileDialog{QStringLiteral("选择图片"), picturesFolder(), pictureFilter}.chooseOne(parent);
        // Empty also when the asking page was destroyed while the dialog was open; first() needs
        // at least one path.
        if (paths.isEmpty())
            co_return std::nullopt;
        co_return PickedFile::fromPath(paths.first());
    }

private:
    static QList<PickedFile> pickFiles(QWidget *parent, const QString &title, const QString &filter)
    {
        QList<PickedFile> files;
        for (const QString &path : PageFileDialog{title, picturesFolder(), filter}.chooseSeveral(parent))
            files.append(PickedFile::fromPath(path));
        return files;
    }
};

} // namespace

std::shared_ptr<ImagePicker> ImagePicker::fileDialog()
{
    return std::make_shared<FileDialogImagePicker>();
}

// The picker is taken by value so that the coroutine's frame keeps it alive while suspended.
QCoro::Task<std::optional<PickedFile>> pickImageOrAsIs(std::shared_ptr<ImagePicker> picker, QWidget *parent,
                                                       int imageQuality)
{
    try {
        auto picking = picker->pickImage(parent, imageQuality);
        co_return co_await std::move(picking);
    } catch (...) {
    }
    // The retry stands after the handler because co_await is not allowed inside a catch block. A
    // cancelled first attempt returns nothing without throwing, so it does not get here.
    auto again = picker->pickImage(parent, std::nullopt);
    co_return co_await std::move(again);
}
