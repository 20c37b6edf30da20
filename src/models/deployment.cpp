/*
 * Reads the deployment records, settings and pages that the server sends, and turns operation and
 * status codes into Chinese labels. It uses its own small readers: most identifiers and codes take
 * a JSON value in its text form, times and error codes must be texts, and a flag is set only by a
 * real true. The record readers build on each other, so the active deployment reads a job, which
 * reads its events and components. A type error isn't caught on the way, so one bad item fails the
 * whole record or page.
 */
#include "models/deployment.h"

#include "platform/json/json_errors.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace {

// Gives any JSON value as text, so an id sent as the number 42 or as the text "42" comes out the
// same. Null and missing both give the word "null", so a caller that wants to keep absence apart
// tests absent() first.
QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers print as plain digits, where the general format below may switch to an
        // exponent: 3.0 gives "3" and 1.5 gives "1.5". The limit lies just under 2 to the power of
        // 53, about 9.007e15, up to which a double holds each integer exactly, and it keeps the
        // cast within range.
        if (std::trunc(number) == number && std::abs(number) < 9e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    // The cases above cover each QJsonValue type, so this only closes the path after a switch
    // without a default.
    return {};
}

bool absent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

QString textOrEmpty(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // The test keeps the word "null" from textForm out of the field.
    return absent(value) ? QString() : textForm(value);
}

// Refuses a number instead of converting it, and names the key in the exception. Missing and null
// both mean absent and don't throw.
std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (absent(value))
        return std::nullopt;
    if (!value.isString())
        throw JsonTypeError(std::string("JsonTypeError: \"") + key + "\" is not a text");
    return value.toString();
}

// Accepts what optionalText refuses: a "build_number" of 57 becomes "57". Missing or null still
// stays absent.
std::optional<QString> optionalTextForm(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (absent(value))
        return std::nullopt;
    return textForm(value);
}

// Doesn't throw: the text "true", the number 1 and a missing value all give false. A capability or
// readiness check is therefore off unless the server sends a real true.
bool flag(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

qint64 count(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (absent(value))
        return 0;
    if (!value.isDouble())
        throw JsonTypeError(std::string("JsonTypeError: \"") + key + "\" is not a number");
    // The fraction is dropped towards zero, so 10.9 gives 10.
    return qint64(std::trunc(value.toDouble()));
}

// The key is used only in the error text. For an element of a list, callers pass the name of the
// list.
QJsonObject objectOf(const QJsonValue &value, const char *key)
{
    if (!value.isObject())
        throw JsonTypeError(std::string("JsonTypeError: \"") + key + "\" is not an object");
    return value.toObject();
}

// Both keys are required, so a missing list throws instead of passing for an empty page. The read
// function gets each item as an object, already checked.
template<typename T, typename Read>
DeploymentPage<T> pageOf(const QJsonObject &json, Read read)
{
    const QJsonValue items = json.value(QLatin1String("items"));
    const QJsonValue total = json.value(QLatin1String("total"));
    if (!items.isArray())
        throw JsonTypeError("JsonTypeError: \"items\" is not a list");
    if (!total.isDouble())
        throw JsonTypeError("JsonTypeError: \"total\" is not a number");
    DeploymentPage<T> page;
    for (const QJsonValue &item : items.toArray())
        page.items.append(read(objectOf(item, "items")));
    // The total is the server's figure and isn't compared with the items, so a page may hold 20
    // items with a total of 57.
    page.total = qint64(std::trunc(total.toDouble()));
    return page;
}

} // namespace

DeploymentEvent DeploymentEvent::fromJson(const QJsonObject &json)
{
    // The values go in by position. The message and the time have the same type, so swapping them
    // would still compile.
    return {textOrEmpty(json, "phase"), optionalText(json, "message"), optionalText(json, "at")};
}

DeploymentJob DeploymentJob::fromJson(const QJsonObject &json)
{
    DeploymentJob job;
    job.id = textForm(json.value(QLatin1String("id")));
    job.artifactId = textForm(json.value(QLatin1String("artifact_id")));
    job.operation = textOrEmpty(json, "operation");
    job.status = textOrEmpty(json, "status");
    job.phase = textOrEmpty(json, "phase");
    job.createdAt = optionalText(json, "created_at");
    job.startedAt = optionalText(json, "started_at");
    job.finishedAt = optionalText(json, "finished_at");
    job.errorCode = optionalText(json, "error_code");
    job.version = optionalTextForm(json, "version");
    job.buildNumber = optionalTextForm(json, "build_number");
    job.components = DeploymentVocabulary::_components(json.value(QLatin1String("components")));
    const QJsonValue events = json.value(QLatin1String("events"));
    // A missing or null list leaves the job without events. Otherwise it must be a list of
    // objects, and one bad element fails the whole job.
    if (!absent(events)) {
        if (!events.isArray())
            throw JsonTypeError("JsonTypeError: \"events\" is not a list");
        for (const QJsonValue &event : events.toArray())
            job.events.append(DeploymentEvent::fromJson(objectOf(event, "events")));
    }
    return job;
}

bool DeploymentJob::isInProgress() const
{
    // The match is exact, so an empty or unknown status counts as not in progress, and so does
    // "manual_recovery".
    return DeploymentVocabulary::inProgressStatuses.contains(status);
}

DeploymentArtifact DeploymentArtifact::fromJson(const QJsonObject &json)
{
    DeploymentArtifact artifact;
    artifact.id = textOrEmpty(json, "id");
    artifact.releaseId = textOrEmpty(json, "release_id");
    artifact.version = textOrEmpty(json, "version");
    artifact.buildNumber = textOrEmpty(json, "build_number");
    artifact.components = DeploymentVocabulary::_components(json.value(QLatin1String("components")));
    (void)optionalText(json, "created_at"); // checked, not kept
    return artifact;
}

QString DeploymentArtifact::label() const
{
    // Version "1.4.0", build "57" and release "r9" give "1.4.0 (57) · r9". An empty part leaves
    // its brackets or separator in place.
    return version + QStringLiteral(" (") + buildNumber + QStringLiteral(") · ") + releaseId;
}

DeploymentActive DeploymentActive::fromJson(const QJsonObject &json)
{
    DeploymentActive active;
    const QJsonValue job = json.value(QLatin1String("job"));
    // Job and release are tested separately, so either can be present without the other. A present
    // value that isn't an object throws.
    if (!absent(job))
        active.job = DeploymentJob::fromJson(objectOf(job, "job"));
    const QJsonValue release = json.value(QLatin1String("release"));
    if (!absent(release))
        active.release = DeploymentArtifact::fromJson(objectOf(release, "release"));
    return active;
}

DeploymentSettings DeploymentSettings::fromJson(const QJsonObject &json)
{
    DeploymentSettings settings;
    settings.enabled = flag(json.value(QLatin1String("enabled")));
    const QJsonValue operators = json.value(QLatin1String("operator_ids"));
    if (!absent(operators)) {
        if (!operators.isArray())
            throw JsonTypeError("JsonTypeError: \"operator_ids\" is not a list");
        for (const QJsonValue &id : operators.toArray()) {
            // Entries that aren't numbers are skipped without an error, so the list 7, "8", 9
            // gives 7 and 9. A value that isn't a list at all throws instead.
            if (id.isDouble())
                settings.operatorIds.append(qint64(std::trunc(id.toDouble())));
        }
    }
    // A limit that is missing or null reads as 0, the same as one sent as 0, while a limit sent as
    // text throws.
    settings.maxBytes = count(json, "max_bytes");
    settings.maxExpandedBytes = count(json, "max_expanded_bytes");
    settings.maxFiles = count(json, "max_files");
    const QJsonValue status = json.value(QLatin1String("worker_status"));
    // A worker with no reported status counts as offline. The workerOnline flag is read from its
    // own key and isn't derived from this text.
    settings.workerStatus = absent(status) ? QStringLiteral("offline") : textForm(status);
    settings.workerHeartbeatAt = optionalText(json, "worker_heartbeat_at");
    settings.lastErrorCode = optionalText(json, "last_error_code");
    settings.workerOnline = flag(json.value(QLatin1String("worker_online")));
    const QJsonValue readiness = json.value(QLatin1String("readiness"));
    // Each key is kept with a flag, and a value such as "ok" is stored as false. A missing map
    // leaves the readiness empty, which differs from entries that are all false.
    if (!absent(readiness)) {
        const QJsonObject map = objectOf(readiness, "readiness");
        for (auto it = map.begin(); it != map.end(); ++it)
            settings.readiness.insert(it.key(), flag(it.value()));
    }
    return settings;
}

DeploymentCapabilities DeploymentCapabilities::fromJson(const QJsonObject &json)
{
    // Three flags of the same type go in by position, so a changed order would still compile but
    // swap the permissions.
    return {flag(json.value(QLatin1String("enabled"))), flag(json.value(QLatin1String("can_deploy"))),
            flag(json.value(QLatin1String("can_configure")))};
}

namespace DeploymentVocabulary {

const QStringList operations{QStringLiteral("preflight"), QStringLiteral("deploy"), QStringLiteral("register"),
                             QStringLiteral("restore")};
// A new status for a job that is still under way has to be added here, or isInProgress() reports
// false for it. It also needs an entry in _statusLabel to get a readable name.
const QSet<QString> inProgressStatuses{QStringLiteral("awaiting_approval"), QStringLiteral("queued"),
                                       QStringLiteral("running"), QStringLiteral("verifying")};

QString _operationLabel(const QString &code)
{
    static const QHash<QString, QString> labels{{QStringLiteral("preflight"), QStringLiteral("预检")},
                                                {QStringLiteral("deploy"), QStringLiteral("部署")},
                                                {QStringLiteral("register"), QStringLiteral("登记")},
                                                {QStringLiteral("restore"), QStringLiteral("恢复")}};
    // An unknown code is returned as its own label, so a new operation shows its raw code instead
    // of a blank.
    return labels.value(code, code);
}

QString _statusLabel(const QString &code)
{
    // The table is built once, on the first call. It covers the four statuses in progress and four
    // others; a code outside it is returned unchanged.
    static const QHash<QString, QString> labels{{QStringLiteral("awaiting_approval"), QStringLiteral("等待批准")},
                                                {QStringLiteral("queued"), QStringLiteral("排队中")},
                                                {QStringLiteral("running"), QStringLiteral("运行中")},
                                                {QStringLiteral("verifying"), QStringLiteral("验证中")},
                                                {QStringLiteral("succeeded"), QStringLiteral("成功")},
                                                {QStringLiteral("failed"), QStringLiteral("失败")},
                                                {QStringLiteral("cancelled"), QStringLiteral("已取消")},
                                                {QStringLiteral("manual_recovery"), QStringLiteral("需人工恢复")}};
    return labels.value(code, code);
}

// Accepts two shapes. A list such as "api", 3 gives "api" and "3", while an object gives its key
// names and its values are ignored. Anything else, a missing value included, gives an empty list
// without an error.
QStringList _components(const QJsonValue &value)
{
    QStringList components;
    if (value.isArray()) {
        // A null element isn't dropped but becomes the word "null", as textForm gives it.
        for (const QJsonValue &element : value.toArray())
            components << textForm(element);
    } else if (value.isObject()) {
        // QJsonObject keeps its keys sorted, not in the document's order.
        components = value.toObject().keys();
    }
    return components;
}

// The page template sits in this file's unnamed namespace, so code elsewhere reaches it through
// this function and the next, each tied to one record type.
DeploymentPage<DeploymentJob> jobPage(const QJsonObject &json)
{
    return pageOf<DeploymentJob>(json, &DeploymentJob::fromJson);
}

DeploymentPage<DeploymentArtifact> artifactPage(const QJsonObject &json)
{
    return pageOf<DeploymentArtifact>(json, &DeploymentArtifact::fromJson);
}

} // namespace DeploymentVocabulary
