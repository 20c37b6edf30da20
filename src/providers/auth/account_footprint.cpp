/*
 * Names the preference keys to remove along with a deleted account.
 */
#include "providers/auth/account_footprint.h"

#include "models/notification_settings.h"
#include "providers/composer/composer_draft_store.h"

QStringList AccountFootprint::preferenceKeys(std::optional<qint64> userId)
{
    QStringList keys;
    if (userId)
        keys << ComposerDraftStore::textKey(*userId) << ComposerDraftStore::imagePathsKey(*userId);
    // These keys are built without the user id, so they are listed even when it is unknown.
    for (const QString &serverKey :
         {NotificationSettings::pushKey, NotificationSettings::messageKey, NotificationSettings::soundKey})
        keys << NotificationSettings::preferenceKeyOf(serverKey);
    return keys;
}
