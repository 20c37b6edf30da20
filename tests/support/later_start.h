#pragma once

#include "platform/system/single_instance.h"
#include "support/fake_backend/wait_until.h"

#include <QStringList>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace testing_support {

// A later start on the folder, beside this test's event loop as another
// process would be: it waits for the owner's answer, which the owner gives
// from that loop. Whether the owner took the arguments.
inline bool laterStartOn(const QString &folder, const QStringList &arguments)
{
    std::future<bool> handing =
        std::async(std::launch::async, [folder, arguments] { return SingleInstance::handOver(folder, arguments); });
    EXPECT_TRUE(waitUntil([&] { return handing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return handing.get();
}

} // namespace testing_support
