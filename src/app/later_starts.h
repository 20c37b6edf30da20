#pragma once

#include <QStringList>

#include <optional>

class KarVoApp;
class SingleInstance;

// A later start of the client on the same data folder is answered by the one
// already running: its window comes to the front (out of the task bar when
// minimised), and a chat link among the later start's arguments opens there.
void answerLaterStarts(SingleInstance &instance, KarVoApp &root);

// The chat link among a start's arguments (the program's name first): the
// route of a conversation, "/chat/" and its id.
std::optional<QString> chatLinkIn(const QStringList &arguments);
