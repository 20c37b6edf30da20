/*
 * Checks that listing, blocking and unblocking users each send the right request: the id 42 goes
 * into the body when blocking but into the path when unblocking.
 */
#include "services/api/social/block_service.h"

#include "support/api_service_fixture.h"
#include "support/fake_backend/account_routes.h"

namespace {

using BlockServiceTest = ApiServiceTest;

TEST_F(BlockServiceTest, EveryOperationSendsItsRequest)
{
    installAccountRoutes(backend);
    // Held as BlockApi rather than BlockService, so the cases below can call only what that type
    // declares.
    BlockApi &blocks = BlockService::instance();
    expectCalls({
        {"list",
         [&] { return blocks.getBlockedUsers(); },
         {"GET", "/blocks", {{"page", "1"}, {"per_page", "100"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("blocked_users", true)},
        {"block",
         [&] { return blocks.blockUser(42); },
         {"POST", "/blocks", {}, QJsonObject{{"user_id", 42}}},
         Repeat::SentAgain,
         answerHolds("message")},
        {"unblock",
         [&] { return blocks.unblockUser(42); },
         {"DELETE", "/blocks/42", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("message")},
    });
}

} // namespace
