/*
 * Defines the community_unsent table; client_msg_id is its primary key, so one client message id
 * can have only one row, whichever community it belongs to.
 */
#include "services/database/community_unsent_table.h"

const TableDescriptor &CommunityUnsentTableDescriptor::table()
{
    static const TableDescriptor descriptor(
        QStringLiteral("community_unsent"),
        {
            textColumn(QStringLiteral("client_msg_id"), QStringLiteral("clientMsgId"), false),
            integerColumn(QStringLiteral("community_id"), QStringLiteral("communityId"), false),
            textColumn(QStringLiteral("row"), QStringLiteral("row"), false),
            integerColumn(QStringLiteral("created_at"), QStringLiteral("createdAt"), false),
        },
        QStringLiteral("client_msg_id"));
    return descriptor;
}
