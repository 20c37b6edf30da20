#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

// One of the user's applications for a verified identity role.
// Its reader never fails on scalars of an unexpected type.
struct IdentityApplication {
    qint64 id = 0;
    std::optional<QString> roleName{}; // the role's key
    QString roleLabel{};
    QString status = QStringLiteral("pending");
    std::optional<QString> applicationText{}; // the applicant's statement
    QStringList proofImages{};
    QStringList portfolioLinks{};
    std::optional<QString> reviewComment{};

    static IdentityApplication fromJson(const QJsonObject &json);

    QString normalizedStatus() const { return status.trimmed().toLower(); }
    bool isPending() const;
    bool isVerified() const;
    bool isRejected() const;
    bool needsMoreInfo() const;
    // The identity centre's Chinese label of the status.
    QString statusLabel() const;

private:
    // A number with a fraction is truncated toward zero here (3.9 -> 3).
    static qint64 _asInt(const QJsonValue &value);
    static QStringList _asStringList(const QJsonValue &value);
};
