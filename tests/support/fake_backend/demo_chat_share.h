#pragma once

#include <QtGlobal>

class FakeBackend;

// What sharing a post into chats needs of the demo account: the private
// conversation with any user (the demo chats for users 2 to 4, a new empty
// one for anybody else), the demo user's two communities, and sending a post
// message into either; a shared post joins the conversation's history.
void installDemoChatShare(FakeBackend &backend, qint64 demoUserId);
