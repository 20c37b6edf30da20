/*
 * Tests the role service's three requests and how role JSON is read into BusinessIdentityRole. The
 * service calls go through the fake backend, and a listed role is then parsed to tie the two
 * together. The parsing test needs neither service nor backend and so is a plain TEST.
 */
#include "services/api/social/role_service.h"

#include "models/business_identity_role.h"
#include "support/api_service_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"

#include <QJsonArray>

using testing_support::await;

namespace {

using RoleServiceTest = ApiServiceTest;

TEST_F(RoleServiceTest, EveryOperationSendsItsRequest)
{
    installAccountRoutes(backend);
    RoleService &roles = RoleService::instance();
    expectCalls({
        {"roles",
         [&] { return roles.listRoles(); },
         {"GET", "/roles", {}, std::nullopt},
         Repeat::Shared,
         answerHolds("roles", true)},
        {"my applications",
         [&] { return roles.listMyApplications(); },
         {"GET", "/roles/applications", {{"page", "1"}, {"per_page", "20"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("applications", true)},
        {"apply",
         [&] {
        // The one application text is sent under two keys, application_text and reason. The empty
        // link list still goes out as an empty array instead of being left out.
        return roles.applyIdentity(QStringLiteral("creator"), QStringLiteral("我画漫画"),
                                   {QStringLiteral("a.png"), QStringLiteral("b.png")}, {}, QStringLiteral("qq 123"),
                                   QStringLiteral(""));
         },
         {"POST",
          "/roles/apply",
          {},
          QJsonObject{{"role_name", "creator"},
                      {"application_text", "我画漫画"},
                      {"reason", "我画漫画"},
                      {"proof_images", QJsonArray{"a.png", "b.png"}},
                      {"portfolio_links", QJsonArray{}},
                      {"contact_info", "qq 123"},
                      {"extra_note", ""}}},
         Repeat::SentAgain,
         answerHolds("status")},
    });

    const RawApiResponse listed = await(roles.listRoles());
    const QJsonArray list = listed.data->toObject().value("roles").toArray();
    // Stop here on a wrong size, since at(1) below needs a second element.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(BusinessIdentityRole::fromJson(list.at(1).toObject()).label, "主办方");
}

TEST(BusinessIdentityRoleTest, ReadsEveryValueAsText)
{
    struct Case {
        const char *name;
        QJsonObject json;
        QString expectedName;
        QString expectedLabel;
        QString expectedDescription;
    };
    // A missing key or a null gives an empty text, and other types are turned into text rather
    // than dropped: 42 becomes "42", 1.5 becomes "1.5" and true becomes "true".
    const QList<Case> cases{
        {"empty", {}, "", "", ""},
        {"texts", {{"name", "creator"}, {"label", "创作者"}, {"description", "原创"}}, "creator", "创作者", "原创"},
        {"numbers and null", {{"name", 42}, {"label", 1.5}, {"description", QJsonValue()}}, "42", "1.5", ""},
        {"boolean", {{"name", true}}, "true", "", ""},
    };
    for (const Case &c : cases) {
        // Names the failing row, since the checks below are the same for each one.
        SCOPED_TRACE(c.name);
        const BusinessIdentityRole role = BusinessIdentityRole::fromJson(c.json);
        EXPECT_EQ(role.name, c.expectedName);
        EXPECT_EQ(role.label, c.expectedLabel);
        EXPECT_EQ(role.description, c.expectedDescription);
    }
}

} // namespace
