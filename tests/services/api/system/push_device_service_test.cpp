/*
 * Checks the exact bodies that registering and unregistering a push device send, through the
 * shared expectCalls() table and the fake account routes.
 */
#include "services/api/system/push_device_service.h"

#include "support/api_service_fixture.h"
#include "support/fake_backend/account_routes.h"

namespace {

using PushDeviceServiceTest = ApiServiceTest;

TEST_F(PushDeviceServiceTest, EveryOperationSendsTheFixedClientValues)
{
    installAccountRoutes(backend);
    PushDeviceService &push = PushDeviceService::instance();
    // The callers pass only a device id and, for registering, an app version; the remaining body
    // fields are constants of the service. The bodies are compared whole, so changing such a
    // constant, or adding a field, has to be matched here. Unregistering sends just the id and the
    // provider.
    expectCalls({
        {"register",
         [&] { return push.registerDevice(QStringLiteral("dev-1"), QStringLiteral("1.0.1")); },
         {"POST",
          "/push/devices/register",
          {},
          QJsonObject{{"device_id", "dev-1"},
                      {"platform", "android"},
                      {"provider", "aliyun"},
                      {"manufacturer", "windows"},
                      {"model", ""},
                      {"app_version", "1.0.1"}}},
         Repeat::SentAgain,
         answerHolds("registered")},
        {"unregister",
         [&] { return push.unregisterDevice(QStringLiteral("dev-1")); },
         {"POST", "/push/devices/unregister", {}, QJsonObject{{"device_id", "dev-1"}, {"provider", "aliyun"}}},
         Repeat::SentAgain,
         answerHolds("registered")},
    });
}

} // namespace
