#include "platform/json/json_number.h"

#include <QMetaType>
#include <QVariant>

JsonNumberKind jsonNumberKind(const QJsonValue &value)
{
    if (!value.isDouble())
        return JsonNumberKind::NotANumber;
    return value.toVariant().typeId() == QMetaType::LongLong ? JsonNumberKind::Integer : JsonNumberKind::Floating;
}
