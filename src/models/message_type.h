#pragma once

#include <QString>

// The kind of a chat message; its wire value is the member's name.
enum class MessageType { text, image, video, post, system };

QString messageTypeName(MessageType type);

// The member whose name equals the text exactly; text otherwise.
MessageType messageTypeFromName(const QString &name);
