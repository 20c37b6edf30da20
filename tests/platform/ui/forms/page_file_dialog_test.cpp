#include "platform/ui/forms/image_picker.h"
#include "support/await_task.h"
#include "support/encoded_image.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A page in a window asks the desktop's picker for a picture. While the dialog is open the page may
// go (the session ended, the room closed): the dialog belongs to the window and outlives it, and the
// picture the user then chooses is handed to nobody.
TEST(PageFileDialog, TheDialogBelongsToTheWindowAndItsAnswerIsDroppedWhenThePageIsGone)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("cat.png"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing_support::encodedImage({8, 8}, "png", Qt::red));
    file.close();

    for (const bool pageGoes : {false, true}) {
        QWidget window;
        QPointer<QWidget> page = new QWidget(&window);
        window.show();
        QPointer<QFileDialog> seen;
        QObject *dialogParent = nullptr;
        // The dialog runs its own event loop: the user answers from inside it.
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            user.stop();
            seen = dialog;
            dialogParent = dialog->parent();
            if (pageGoes)
                delete page;
            dialog->selectFile(picture);
            static_cast<QDialog *>(dialog)->accept(); // as the dialog's open button does
        });
        user.start();

        const std::optional<PickedFile> chosen =
            testing_support::await(ImagePicker::fileDialog()->pickImage(page, std::nullopt));

        ASSERT_FALSE(user.isActive()) << "no dialog was shown";
        EXPECT_EQ(dialogParent, &window) << "page goes: " << pageGoes;
        EXPECT_TRUE(seen.isNull()) << "the dialog is gone with its answer";
        EXPECT_EQ(page.isNull(), pageGoes);
        if (pageGoes)
            EXPECT_FALSE(chosen.has_value());
        else
            EXPECT_EQ(chosen ? chosen->path() : QString(), picture);
    }
}

} // namespace
