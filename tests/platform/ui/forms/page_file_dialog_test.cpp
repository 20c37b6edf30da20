#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/page_file_dialog.h"
#include "support/await_task.h"
#include "support/encoded_image.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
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

// A desktop without a pictures folder yet: the dialog opens at home with no
// file named, instead of offering the missing folder's name as the file to open.
TEST(PageFileDialog, AFolderThatDoesNotExistOpensHomeWithNoFileNamed)
{
    QTemporaryDir home;
    QTemporaryDir pictures;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const std::vector<std::pair<QString, QString>> cases = {
        {pictures.path(), pictures.path()},
        {home.filePath(QStringLiteral("Pictures")), home.path()},
        {QString(), home.path()},
    };
    for (const auto &[folder, shown] : cases) {
        SCOPED_TRACE(folder.toStdString());
        QWidget window;
        window.show();
        QString shownFolder;
        QString namedFile = QStringLiteral("(no dialog)");
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            user.stop();
            shownFolder = dialog->directory().absolutePath();
            namedFile = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            dialog->reject();
        });
        user.start();

        const PageFileDialog request{QStringLiteral("选择图片"), folder, {}};
        EXPECT_TRUE(request.chooseOne(&window).isEmpty());
        EXPECT_EQ(shownFolder, QDir(shown).absolutePath());
        EXPECT_EQ(namedFile, QString());
    }
    qputenv("HOME", oldHome);
}

} // namespace
