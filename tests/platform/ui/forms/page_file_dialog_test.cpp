#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/page_file_dialog.h"
#include "support/await_task.h"
#include "support/encoded_image.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The user of a file dialog: the dialog runs its own event loop, so the answer
// comes from inside it. Once the dialog is up (shown and modal), `answer` is
// called once. A dialog still open when `limitMs` has passed (none came, or the
// answer did not close it) is rejected, again on every later turn until it
// closes, so the test fails on the missing answer instead of waiting forever.
class FileDialogUser {
public:
    explicit FileDialogUser(std::function<void(QFileDialog *)> answer, int limitMs = 30000)
        : _answer(std::move(answer)), _deadline(limitMs)
    {
        _poll.setInterval(10);
        QObject::connect(&_poll, &QTimer::timeout, [this] { turn(); });
        _poll.start();
    }

    bool answered() const { return _answered; }
    bool gaveUp() const { return _gaveUp; }

private:
    void turn()
    {
        if (_deadline.hasExpired()) {
            _gaveUp = true;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(widget))
                    dialog->reject();
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (_answered || !dialog || !dialog->isVisible())
            return;
        _answered = true;
        _answer(dialog);
    }

    std::function<void(QFileDialog *)> _answer;
    QDeadlineTimer _deadline;
    QTimer _poll;
    bool _answered = false;
    bool _gaveUp = false;
};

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
        FileDialogUser user([&](QFileDialog *dialog) {
            seen = dialog;
            dialogParent = dialog->parent();
            if (pageGoes)
                delete page;
            // Typed into the name field, then the open button: a focused name
            // field keeps what selectFile() would write into it.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(picture);
            static_cast<QDialog *>(dialog)->accept(); // as the open button does
        });

        const std::optional<PickedFile> chosen =
            testing_support::await(ImagePicker::fileDialog()->pickImage(page, std::nullopt));

        ASSERT_TRUE(user.answered()) << "no dialog was shown";
        ASSERT_FALSE(user.gaveUp()) << "the open button left the dialog open";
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
        FileDialogUser user([&](QFileDialog *dialog) {
            shownFolder = dialog->directory().absolutePath();
            namedFile = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            dialog->reject();
        });

        const PageFileDialog request{QStringLiteral("选择图片"), folder, {}};
        EXPECT_TRUE(request.chooseOne(&window).isEmpty());
        EXPECT_FALSE(user.gaveUp());
        EXPECT_EQ(shownFolder, QDir(shown).absolutePath());
        EXPECT_EQ(namedFile, QString());
    }
    qputenv("HOME", oldHome);
}

} // namespace
