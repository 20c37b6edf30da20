#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;

// Makes a widget take files dragged onto it from a file manager, or onto any widget inside it: the
// drag is accepted while it holds files of this machine only, and dropping it hands their paths to
// `take`. The fields inside never take such a drag as text (a file manager gives the files'
// addresses as text too), so it watches the application's drags before any widget sees them. Lives
// as long as the widget; UI thread only.
class FileDropTarget : public QObject {
public:
    using Take = std::function<void(const QStringList &paths)>;

    static void install(QWidget *target, Take take);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FileDropTarget(QWidget *target, Take take);
    bool isWithinTarget(QObject *watched) const;

    QWidget *_target;
    Take _take;
};
