#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class KarVoApp;
class SingleInstance;

// A later start of the client on the same data folder is answered by the one
// already running: its window comes to the front (out of the task bar when
// minimised), and a chat link among the later start's arguments opens there.
// It listens from the moment the folder is claimed; a start handed over before
// the window exists (two starts of one double click) is answered once it shows,
// and a link waits for the first page to give way to where the user goes, and
// while signed out, for the sign-in.
// UI thread only.
class LaterStarts : public QObject {
    Q_OBJECT
public:
    explicit LaterStarts(SingleInstance &instance);

    // The client's own start: a chat link among its arguments opens as a later start's would,
    // once the first page has given way (the window is not brought forward: it is new).
    void openOwnLink(const QStringList &arguments);

    // The window that answers from now on, the starts kept until it came first.
    void answerWith(KarVoApp &root);

private:
    void answer(const QStringList &arguments);
    void openWaitingLink();

    QPointer<KarVoApp> _root;
    QList<QStringList> _waiting;
    // The newest link given, until a signed-in page shows.
    std::optional<QString> _link;
};

// The chat link among a start's arguments (the program's name first): the
// route of a conversation, "/chat/" and its id.
std::optional<QString> chatLinkIn(const QStringList &arguments);
