/*
 * Checks that reporting a user and reporting a post each become a POST whose JSON body carries the
 * target's id and the reason.
 */
#include "services/api/posts/report_service.h"

#include "support/api_service_fixture.h"
#include "support/fake_backend/account_routes.h"

namespace {

using ReportServiceTest = ApiServiceTest;

TEST_F(ReportServiceTest, EveryOperationSendsItsRequest)
{
    installAccountRoutes(backend);
    ReportService &reports = ReportService::instance();
    // The id key differs by target, user_id or post_id, and the empty query list shows that
    // nothing travels in the URL.
    expectCalls({
        {"user",
         [&] { return reports.reportUser(5, QStringLiteral("垃圾广告")); },
         {"POST", "/reports/user", {}, QJsonObject{{"user_id", 5}, {"reason", "垃圾广告"}}},
         Repeat::SentAgain,
         answerHolds("message")},
        {"post",
         [&] { return reports.reportPost(11, QStringLiteral("")); },
         {"POST", "/reports/post", {}, QJsonObject{{"post_id", 11}, {"reason", ""}}},
         Repeat::SentAgain,
         answerHolds("message")},
    });
}

} // namespace
