#include "platform/ui/forms/image_picker.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace {

// The platform's own open-file dialog, filtered to pictures. The files are
// returned as chosen; they are read and re-encoded when uploaded.
class FileDialogImagePicker : public ImagePicker {
public:
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *parent, int) override
    {
        const QStringList paths = QFileDialog::getOpenFileNames(
            parent, QStringLiteral("选择图片"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("图片 (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic *.heif)"));
        QList<PickedFile> files;
        for (const QString &path : paths)
            files.append(PickedFile::fromPath(path));
        co_return files;
    }
};

} // namespace

std::shared_ptr<ImagePicker> ImagePicker::fileDialog()
{
    return std::make_shared<FileDialogImagePicker>();
}
