#pragma once

#include <QList>
#include <QString>

#include <optional>

// The answer of a block or an unblock: the message is what the caller shows
// when success is false; removedConversationIds lists the direct
// conversations a successful block took out of the client.
struct BlockActionResult {
    bool success = false;
    std::optional<QString> message{};
    QList<qint64> removedConversationIds{};

    static BlockActionResult succeeded(QList<qint64> removedConversationIds = {})
    {
        return {true, std::nullopt, std::move(removedConversationIds)};
    }
    static BlockActionResult failed(QString message) { return {false, std::move(message), {}}; }

    bool operator==(const BlockActionResult &other) const = default;
};
