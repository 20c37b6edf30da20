#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Receives the links that QDesktopServices would have handed to the system.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};
