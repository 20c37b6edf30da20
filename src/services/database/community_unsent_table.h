#pragma once

#include "services/database/table_descriptor.h"

// The community_unsent descriptor: the rows of community group chats that
// this device sent and the server has not confirmed, one per client message
// id, as the row maps the chat shows (JSON text). They are the account's own
// and stay when its session ends.
class CommunityUnsentTableDescriptor {
public:
    static const TableDescriptor &table();
};
