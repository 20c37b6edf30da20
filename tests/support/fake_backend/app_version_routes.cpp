/*
 * Answers the version check by returning the caller's own version and build number as the latest,
 * so no update is offered whichever build asks. A request with version 1.4.0 and build 57 gets
 * 1.4.0 and 57 back.
 */
#include "support/fake_backend/app_version_routes.h"

#include "support/fake_backend/fake_backend.h"

void installAppVersionRoutes(FakeBackend &backend)
{
    // The build number is turned into a JSON number, and text that is not a number becomes 0.
    backend.route("GET", QStringLiteral("/app/version"), [](const RecordedRequest &request) {
        return FakeReply::json(QJsonObject{
            {QStringLiteral("platform"), request.queryValue(QStringLiteral("platform"))},
            {QStringLiteral("channel"), request.queryValue(QStringLiteral("channel"))},
            {QStringLiteral("latest_version"), request.queryValue(QStringLiteral("current_version"))},
            {QStringLiteral("latest_build_number"),
             request.queryValue(QStringLiteral("current_build_number")).toLongLong()},
            {QStringLiteral("update_available"), false},
            {QStringLiteral("force_update"), false},
            {QStringLiteral("release_notes"), QJsonArray{}},
        });
    });
}
