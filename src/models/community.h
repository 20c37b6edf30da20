#pragma once

#include <QDateTime>
#include <QJsonObject>

#include <optional>

// One community, with the signed-in user's role and membership in it.
// Compared by id.
struct Community {
    qint64 id = 0;
    QString name{};
    std::optional<QString> slug{};
    std::optional<QString> description{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> bannerUrl{};
    std::optional<QString> rules{};
    qint64 ownerId = 0;
    std::optional<qint64> topicId{};
    QString visibility = QStringLiteral("public");
    QString joinPolicy = QStringLiteral("approval");
    qint64 memberCount = 0;
    qint64 postCount = 0;
    QString status = QStringLiteral("active");
    std::optional<QString> myRole{};      // "owner", "admin" or "member"
    std::optional<QString> myStatus{};    // "active" or "pending"
    std::optional<QDateTime> createdAt{}; // as written: local when zone-less, else UTC
    std::optional<QDateTime> updatedAt{};

    // Throws JsonTypeError when a strictly typed field holds another type.
    static Community fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // The membership after a join: the status always, the role only when given.
    Community copyWith(const std::optional<QString> &newRole, const QString &newStatus) const;

    bool isMember() const { return myStatus == QLatin1String("active"); }
    bool isPending() const { return myStatus == QLatin1String("pending"); }
    bool isApproval() const { return joinPolicy == QLatin1String("approval"); }
    bool isOwner() const { return myRole == QLatin1String("owner"); }
    bool isAdmin() const { return myRole == QLatin1String("admin"); }
    bool isManager() const { return isOwner() || isAdmin(); }
};
