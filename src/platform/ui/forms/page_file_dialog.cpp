#include "platform/ui/forms/page_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {

// A folder the desktop does not have (no pictures folder made yet) opens the
// home folder; the dialog would otherwise offer the folder's name as the file to open.
QString shownFolder(const QString &folder)
{
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QStringList choose(const PageFileDialog &request, QWidget *page, QFileDialog::FileMode mode)
{
    const QPointer<QWidget> asker(page);
    QPointer<QFileDialog> dialog =
        new QFileDialog(page ? page->window() : nullptr, request.title, shownFolder(request.folder), request.filter);
    dialog->setFileMode(mode);
    const int answer = dialog->exec();
    if (!dialog)
        return {};
    const QStringList files = answer == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    delete dialog;
    if (page && !asker)
        return {};
    return files;
}

} // namespace

QStringList PageFileDialog::chooseOne(QWidget *page) const
{
    return choose(*this, page, QFileDialog::ExistingFile);
}

QStringList PageFileDialog::chooseSeveral(QWidget *page) const
{
    return choose(*this, page, QFileDialog::ExistingFiles);
}
