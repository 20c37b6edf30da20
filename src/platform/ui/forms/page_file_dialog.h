#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The files a user chooses to open, asked in a dialog over the window that
// shows `page`. The dialog is never the page's own child: a page can be
// destroyed while the dialog is open (the session ends, the room closes),
// and a dialog it owned would go with it in the middle of its own event
// loop. Empty when the user cancelled, when the page is gone by the time the
// user answers (nobody is left to take the files), and when the window went.
// A folder that does not exist opens the home folder.
struct PageFileDialog {
    QString title;
    QString folder;
    QString filter;

    QStringList chooseOne(QWidget *page) const;
    QStringList chooseSeveral(QWidget *page) const;
};
