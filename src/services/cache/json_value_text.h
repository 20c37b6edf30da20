#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Decodes JSON text whose top level may be any value (QJsonDocument alone
// accepts only objects and arrays). Nothing when the text is not one JSON value.
std::optional<QJsonValue> parseJsonValueText(const QString &text);
