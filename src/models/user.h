#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <optional>

// One account: the signed-in user or anyone else the client shows.
// Compared by id; changed only through copyWith.
struct User {
    qint64 id = 0;
    QString username{};
    QString email{};
    std::optional<bool> showEmail{};
    std::optional<QString> displayName{};
    std::optional<QString> bio{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> coverPhotoUrl{};
    std::optional<QDateTime> createdAt{}; // Beijing wall clock
    std::optional<bool> isOnline{};
    QStringList verifiedRoles{};
    QStringList verifiedRoleLabels{};      // position by position with verifiedRoles, never longer
    std::optional<qint64> avatarCacheTs{}; // epoch ms of the last avatar change
    std::optional<qint64> coverCacheTs{};

    // Throws JsonTypeError when a strictly typed field holds another type.
    static User fromJson(const QJsonObject &json);
    // No "created_at" is written.
    QJsonObject toJson() const;

    // Given values replace the current ones; nothing can be cleared.
    struct Changes {
        std::optional<qint64> avatarCacheTs{};
        std::optional<QString> avatarUrl{};
        std::optional<QString> bio{};
        std::optional<qint64> coverCacheTs{};
        std::optional<QString> coverPhotoUrl{};
        std::optional<QString> displayName{};
        std::optional<bool> isOnline{};
        std::optional<bool> showEmail{};
    };
    User copyWith(const Changes &changes) const;

    // The avatar placeholder: the first code point of the name, upper-cased; "?" without a name.
    QString initials() const;

    // What shows beside the user's posts and comments: the name, the handle and the picture.
    bool hasSameFace(const User &other) const;
    // This record showing the face of `other` (a newer record of the same user).
    User withFaceOf(const User &other) const;

private:
    static QStringList _parseStringList(const QJsonValue &value);
};

// The user of a sign-in or profile answer, sent either under "user" or bare.
// Throws JsonTypeError when the chosen value is not an object.
User userFromAuthPayload(const QJsonObject &payload);

// Another account's record without its e-mail address, whatever the data carried.
User failClosedPublicUser(const User &user);

// A nested user field: null or absent gives absent, an object is read,
// anything else throws JsonTypeError naming the field.
std::optional<User> readNestedUser(const QJsonValue &value, const QString &field);

// A nested user as written: its toJson, or null.
QJsonValue nestedUserJson(const std::optional<User> &user);
