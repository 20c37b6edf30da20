#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The records of the release console, read from the deployment
// administration API. Each is built once by its fromJson, which throws
// JsonTypeError where a field must have a JSON type and has another; missing
// keys never fail except a page's "items" and "total". Times stay the
// server's text. Nothing here is written back to JSON.

struct DeploymentEvent {
    QString phase{};
    std::optional<QString> message{};
    std::optional<QString> at{};

    static DeploymentEvent fromJson(const QJsonObject &json);
};

struct DeploymentJob {
    QString id{};
    QString artifactId{};
    QString operation{};
    QString status{};
    QString phase{};
    std::optional<QString> createdAt{};
    std::optional<QString> startedAt{};
    std::optional<QString> finishedAt{};
    std::optional<QString> errorCode{};
    std::optional<QString> version{};
    std::optional<QString> buildNumber{};
    QStringList components{};
    QList<DeploymentEvent> events{};

    static DeploymentJob fromJson(const QJsonObject &json);
    // Whether the job still runs or waits (approval, queue, run, verification).
    bool isInProgress() const;
};

struct DeploymentArtifact {
    QString id{};
    QString releaseId{};
    QString version{};
    QString buildNumber{};
    QStringList components{};

    static DeploymentArtifact fromJson(const QJsonObject &json);
    // "2.3.0 (41) · r7": how the console names a package everywhere.
    QString label() const;
};

struct DeploymentActive {
    std::optional<DeploymentJob> job{};
    std::optional<DeploymentArtifact> release{};

    static DeploymentActive fromJson(const QJsonObject &json);
};

template<typename T>
struct DeploymentPage {
    QList<T> items{};
    qint64 total = 0;
};

struct DeploymentSettings {
    bool enabled = false;
    QList<qint64> operatorIds{};
    qint64 maxBytes = 0;
    qint64 maxExpandedBytes = 0;
    qint64 maxFiles = 0;
    QString workerStatus = QStringLiteral("offline");
    std::optional<QString> workerHeartbeatAt{};
    std::optional<QString> lastErrorCode{};
    bool workerOnline = false;
    QMap<QString, bool> readiness{};

    static DeploymentSettings fromJson(const QJsonObject &json);
    // A readiness key the server did not send counts as not ready.
    bool isReady(const QString &key) const { return readiness.value(key, false); }
};

struct DeploymentCapabilities {
    bool enabled = false;
    bool canDeploy = false;
    bool canConfigure = false;

    static DeploymentCapabilities fromJson(const QJsonObject &json);
};

namespace DeploymentVocabulary {

// In the order the console offers them.
extern const QStringList operations;
extern const QSet<QString> inProgressStatuses;

// The Chinese label, or the code itself when it is unknown.
QString _operationLabel(const QString &code);
QString _statusLabel(const QString &code);
// The text form of each element of an array or each key of an object; else nothing.
QStringList _components(const QJsonValue &value);
// A page's "items" and "total"; both keys must be there with their types.
DeploymentPage<DeploymentJob> jobPage(const QJsonObject &json);
DeploymentPage<DeploymentArtifact> artifactPage(const QJsonObject &json);

} // namespace DeploymentVocabulary
