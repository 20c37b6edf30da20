/*
 * Measures what handling a burst of server events costs the UI thread, with diagnostics on or off.
 * For each iteration a fresh channel wires the service to a fake client and a preferences store on
 * disk, and the benchmark feeds events straight into the client's callbacks. Only the handling is
 * timed; the wait for the file and the set-up stay outside the manual time. Samples from all
 * iterations are pooled for the percentiles.
 */
#include "platform/log/log.h"
#include "platform/prefs/preferences_file.h"
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "services/realtime/fake_websocket_client.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using realtime::ConnectionState;
using websocket_testing::FakeWebSocketClientFactory;

// Also the sequence number of the last event, which lastEventOnDisk() looks for in the file.
constexpr int kEvents = 200;

// The real-time service over a fake client, authenticated, with its
// diagnostics going to preferences on a real file in a temporary folder.
// Log lines are dropped: printing them is not what is measured.
struct Channel {
    explicit Channel(bool diagnostics)
    {
        // Replaced before anything else, so that opening the store and connecting print nothing
        // either.
        previousSink = setLogSink([](const QString &) {});
        preferences = testing_support::await(
            PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                   std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json")))));
        WebSocketService::Dependencies deps;
        deps.tokenSource = [] { return std::optional<QString>(QStringLiteral("bench")); };
        deps.clientFactory = clients.factory();
        deps.endpoint = QStringLiteral("https://karvo.test/ws");
        deps.openPreferences = [store = preferences]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
            co_return std::shared_ptr<PreferencesStore>(store); // a copy: co_return moves lvalues
        };
        deps.recordDiagnostics = diagnostics;
        deps.currentUserId = [] { return std::optional<QString>(QStringLiteral("42")); };
        deps.flushOfflineQueue = [] {};
        deps.startConnectivity = [] {};
        deps.isOnline = [] { return true; };
        deps.listenConnectivity = [](QObject *, std::function<void(bool)>) { return QMetaObject::Connection(); };
        deps.playNotificationSound = [] {};
        deps.playOnlineSound = [] {};
        deps.lightHaptic = [] {};
        service = std::make_unique<WebSocketService>(deps);
        testing_support::await(service->connect());
        // No server answers the fake, so the authenticated state is reported by hand. This has to
        // follow connect(), during which the service gets its client from the factory.
        clients.last().callbacks.onConnectionStateChange(ConnectionState::authenticated);
        settle();
    }

    ~Channel()
    {
        // The service goes first because its hooks hold the store too; the log sink comes back
        // last, so lines logged during teardown are still dropped. The folder, a member, is
        // removed after this body has run.
        service.reset();
        preferences.reset();
        setLogSink(previousSink);
    }

    static void settle()
    {
        // One pass can miss work that becomes due only after it, so a few more follow before
        // timing starts.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // True once the file holds the diagnostics of the last event.
    bool lastEventOnDisk() const
    {
        // Reads the file through a separate reader rather than asking the store, which could
        // answer from memory before the write is done.
        const PreferenceMap stored = PreferencesFile(dir.filePath(QStringLiteral("prefs.json"))).load();
        const auto seq = stored.constFind(QStringLiteral("ws_last_seq"));
        // The number is stored as text, so the match is with "200"; a missing key counts as not
        // yet written.
        return seq != stored.constEnd() && *seq == PreferenceValue(QString::number(kEvents));
    }

    LogSink previousSink;
    QTemporaryDir dir;
    FakeWebSocketClientFactory clients;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<WebSocketService> service;
};

// Takes a copy, so sorting leaves the caller's samples in order. The values must not be empty.
// With 2,000 samples, 0.50 picks index 1000 and 0.99 index 1980; the clamp matters for a fraction
// of 1, which would give index 2000, one past the end.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// 200 "typing" events from the server in a burst, each handled and its
// posted work run before the next arrives. The time is what the UI thread
// spends per event; file writes are counted until the last event's
// diagnostics are on disk. Argument: diagnostics on (1) or off (0).
void BM_ServerEventBurst(benchmark::State &state)
{
    const bool diagnostics = state.range(0) != 0;
    std::vector<double> micros;
    double writes = 0;
    for (auto _ : state) {
        // A new folder each time: a file left by the previous iteration would already hold the
        // last sequence number and end the wait below at once.
        Channel channel(diagnostics);
        // Writes made while the channel was set up are left out of the count.
        const quint64 writesBefore = channel.preferences->fileWrites();
        double runMicros = 0;
        QElapsedTimer timer;
        for (int seq = 1; seq <= kEvents; ++seq) {
            const QJsonObject event{{QStringLiteral("event"), QStringLiteral("typing")},
                                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("conversation_id"), 3},
                                                                         {QStringLiteral("user_id"), 5}}}};
            // Started after the event is built, so making the JSON is not charged to the service.
            timer.start();
            channel.clients.last().callbacks.onMessage(event, seq);
            QCoreApplication::processEvents();
            const double spent = double(timer.nsecsElapsed()) / 1000.0;
            micros.push_back(spent);
            runMicros += spent;
        }
        // Manual time is given in seconds: 200 events of 50 µs add up to 10,000 µs, or 0.01 s.
        state.SetIterationTime(runMicros / 1e6);
        // With diagnostics off the wait is skipped, since the file is not expected to receive the
        // sequence number.
        if (diagnostics && !testing_support::waitUntil([&] { return channel.lastEventOnDisk(); })) {
            state.SkipWithError("the last event's diagnostics never reached the file");
            return;
        }
        writes += double(channel.preferences->fileWrites() - writesBefore);
    }
    state.counters["ui_us_per_event"] = std::accumulate(micros.begin(), micros.end(), 0.0) / double(micros.size());
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["max_us"] = *std::max_element(micros.begin(), micros.end());
    // An average per burst: 30 writes over 10 iterations report 3.
    state.counters["file_writes_per_200"] = writes / double(state.iterations());
}
// The fixed iteration count gives both arguments the same number of samples, 10 × 200 = 2,000.
BENCHMARK(BM_ServerEventBurst)
    ->ArgName("diagnostics")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace
