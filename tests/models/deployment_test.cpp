/*
 * Checks the rules by which deployment jobs, packages, settings, rights and pages are read from
 * JSON, along with the labels shown for them. Some fields convert or skip odd values, while others
 * throw JsonTypeError, and an item that fails takes its whole page with it. Pages and labels go
 * through DeploymentVocabulary.
 */
#include "models/deployment.h"

#include "platform/json/json_errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse, or is not an object, gives an empty object without an error, so a typo
// in a literal behaves like {}.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

TEST(DeploymentRecords, FieldsAreReadByTheirRules)
{
    // A missing id reads differently in the two records: a job gets the text "null", a package an
    // empty string.
    const DeploymentJob bare = DeploymentJob::fromJson({});
    EXPECT_EQ(bare.id, "null");
    EXPECT_FALSE(bare.version);
    EXPECT_TRUE(bare.events.isEmpty());
    const DeploymentArtifact package = DeploymentArtifact::fromJson({});
    EXPECT_EQ(package.id, "");
    // The separators are fixed parts of the label and remain when version, build number and
    // release id are empty.
    EXPECT_EQ(package.label(), " () · ");
    EXPECT_EQ(DeploymentArtifact::fromJson(json(R"({"version":"2.3.0","build_number":41,"release_id":"r7"})")).label(),
              "2.3.0 (41) · r7");

    // A list gives its items as text, an object gives its keys, and anything else tried here gives
    // no components.
    const struct {
        const char *components;
        QStringList expected;
    } components[] = {{R"({"components":["api",7]})", {"api", "7"}},
                      {R"({"components":{"backend":{},"web":{}}})", {"backend", "web"}},
                      {R"({"components":"backend"})", {}}};
    for (const auto &c : components)
        EXPECT_EQ(DeploymentJob::fromJson(json(c.components)).components, c.expected) << c.components;

    // The text "4" is skipped and 5.9 is cut to 5, leaving operators 3 and 5. A number as worker
    // status is turned into text. Readiness needs the JSON value true, so "true" and a missing
    // name both count as not ready.
    const DeploymentSettings settings = DeploymentSettings::fromJson(json(
        R"({"operator_ids":[3,"4",5.9],"max_files":12.7,"worker_status":0,"readiness":{"database":"true","artifact_storage":true}})"));
    EXPECT_EQ(settings.operatorIds, QList<qint64>({3, 5}));
    EXPECT_EQ(settings.maxFiles, 12);
    EXPECT_EQ(settings.workerStatus, "0");
    EXPECT_FALSE(settings.isReady("database"));
    EXPECT_TRUE(settings.isReady("artifact_storage"));
    EXPECT_FALSE(settings.isReady("worker_configuration"));
    EXPECT_EQ(DeploymentSettings::fromJson({}).workerStatus, "offline");

    const DeploymentCapabilities rights =
        DeploymentCapabilities::fromJson(json(R"({"can_deploy":1,"can_configure":true})"));
    EXPECT_FALSE(rights.canDeploy) << "only the JSON value true counts";
    EXPECT_TRUE(rights.canConfigure);

    // A status without a label is shown as its own text.
    EXPECT_EQ(DeploymentVocabulary::_statusLabel("paused"), "paused");
    EXPECT_EQ(DeploymentVocabulary::_statusLabel("manual_recovery"), "需人工恢复");
    EXPECT_EQ(DeploymentVocabulary::_operationLabel("restore"), "恢复");
    EXPECT_TRUE(DeploymentJob::fromJson(json(R"({"status":"verifying"})")).isInProgress());
    EXPECT_FALSE(DeploymentJob::fromJson(json(R"({"status":"succeeded"})")).isInProgress());
}

TEST(DeploymentRecords, AValueOfTheWrongTypeFailsTheWholeRecord)
{
    // Text is an error for max_files itself, although a text item inside operator_ids is merely
    // skipped.
    const char *broken[] = {R"({"max_files":"12"})", R"({"operator_ids":"3"})", R"({"readiness":[]})"};
    for (const char *text : broken)
        EXPECT_THROW(DeploymentSettings::fromJson(json(text)), JsonTypeError) << text;
    EXPECT_THROW(DeploymentJob::fromJson(json(R"({"events":"x"})")), JsonTypeError);
    EXPECT_TRUE(DeploymentJob::fromJson(json(R"({"events":null})")).events.isEmpty());
    EXPECT_THROW(DeploymentJob::fromJson(json(R"({"error_code":5})")), JsonTypeError);
    EXPECT_THROW(DeploymentActive::fromJson(json(R"({"job":"j1"})")), JsonTypeError);
    EXPECT_THROW(DeploymentVocabulary::artifactPage(json(R"({"items":[{"id":"a","created_at":17}],"total":1})")),
                 JsonTypeError)
        << "one unreadable package fails its page";
    EXPECT_THROW(DeploymentVocabulary::jobPage(json(R"({"items":[]})")), JsonTypeError) << "no total";

    // The numeric id becomes text and 9.5 is cut to 9. The total is not tied to the two items on
    // the page.
    const DeploymentPage<DeploymentJob> page =
        DeploymentVocabulary::jobPage(json(R"({"items":[{"id":1},{"id":"b"}],"total":9.5})"));
    EXPECT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items.first().id, "1");
    EXPECT_EQ(page.total, 9);
}

} // namespace
