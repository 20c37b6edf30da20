#include "platform/ui/forms/page_file_dialog.h"

#include <QFileDialog>
#include <QPointer>

namespace {

QStringList choose(const PageFileDialog &request, QWidget *page, QFileDialog::FileMode mode)
{
    const QPointer<QWidget> asker(page);
    QPointer<QFileDialog> dialog =
        new QFileDialog(page ? page->window() : nullptr, request.title, request.folder, request.filter);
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
