/*
 * Times bursts of overlapping de-duplicated GETs. Each iteration resets the API client, empties
 * the backend's request log, starts all the calls, waits for the last one and compares the log's
 * size with the number of distinct keys. The backend lives across iterations, so its log has to be
 * cleared each time or the count would add up.
 */
#include "services/api/api_client.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"

#include <benchmark/benchmark.h>

// 1,000 de-duplicated GETs over 50 distinct keys, all issued at once through
// the API client and its request manager against the fake backend over
// loopback. Only 50 requests may reach the server.
static void BM_DedupedGets(benchmark::State &state)
{
    constexpr int calls = 1000;
    constexpr int keys = 50;
    FakeBackend backend;
    if (backend.start() == 0) {
        state.SkipWithError("fake backend cannot listen");
        return;
    }
    backend.route("GET", "/posts/*", FakeReply::json(QJsonObject{{"ok", true}}));
    qsizetype sent = 0;
    for (auto _ : state) {
        ApiClient::resetForTesting(backend.baseUrl());
        backend.clearRequests();
        std::vector<std::shared_ptr<testing_support::Started<ApiResponse<QJsonObject>>>> started;
        started.reserve(calls);
        // The remainder spreads the calls evenly: i = 0, 50, 100 and so on up to 950 ask for
        // /posts/0, so each path is asked for 20 times.
        for (int i = 0; i < calls; ++i) {
            started.push_back(testing_support::start(
                ApiClient::instance().getDeduped<QJsonObject>(QStringLiteral("/posts/%1").arg(i % keys))));
        }
        const bool finished = testing_support::waitUntil(
            [&] { return std::all_of(started.begin(), started.end(), [](const auto &s) { return s->done; }); }, 60000);
        if (!finished) {
            state.SkipWithError("calls did not finish");
            break;
        }
        sent = backend.requests().size();
        if (sent != keys) {
            state.SkipWithError("requests sent to the server differ from the number of distinct keys");
            break;
        }
    }
    state.counters["requests_sent"] = static_cast<double>(sent);
    // Inverting the rate gives seconds per call: 10 iterations taking 2 s in all report 2 / 10,000
    // = 200 µs.
    state.counters["time_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * calls,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The client outlives this function but the backend does not, so it must not keep the
    // backend's URL.
    ApiClient::resetForTesting(QString());
}
BENCHMARK(BM_DedupedGets)->Unit(benchmark::kMillisecond)->UseRealTime();
