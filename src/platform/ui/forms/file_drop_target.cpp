/*
 * Filters the drag events of the whole application and takes those that carry local files over the
 * target or a widget inside it. Other events, and drags without such files, go on their usual way.
 */
#include "platform/ui/forms/file_drop_target.h"

#include "platform/ui/forms/plain_paste.h"

#include <QApplication>
#include <QDropEvent>
#include <QWidget>

FileDropTarget::FileDropTarget(QWidget *target, Take take) : QObject(target), _target(target), _take(std::move(take))
{
    target->setAcceptDrops(true);
    qApp->installEventFilter(this);
}

void FileDropTarget::install(QWidget *target, Take take)
{
    new FileDropTarget(target, std::move(take));
}

bool FileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) || !isWithinTarget(watched))
        return QObject::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    const QStringList paths = PlainPaste::localFiles(drop->mimeData());
    if (paths.isEmpty())
        return QObject::eventFilter(watched, event);
    // Copy, whatever the source proposed: after a move it might remove the original files.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        _take(paths);
    // Ends the event here, so a text field under the pointer does not also insert the paths.
    return true;
}

bool FileDropTarget::isWithinTarget(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && _target->isEnabled() && (widget == _target || _target->isAncestorOf(widget));
}
