/*
 * Measures acknowledged sends and in-order receipt through a reliable WebSocket client, with a
 * bare socket ping to compare the sends against. Channel owns the backend, the database and the
 * client; its callbacks record acknowledgements and sequence numbers in plain fields, which the
 * benchmarks watch through waitUntil. A benchmark has to check ready before it touches the client,
 * which stays null when the backend does not start.
 */
#include "platform/log/logger.h"
#include "realtime/client/reliable_websocket_client.h"
#include "realtime/database/app_database.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using realtime::ConnectionState;

// A reliable client on its own temporary database, authenticated against the
// fake backend over loopback, with the channel's log lines silenced.
struct Channel {
    Channel()
    {
        Logger::setRootLevel(LogLevel::Severe);
        if (backend.start() == 0)
            return;
        realtime::ReliableWebSocketConfig config;
        config.url = backend.webSocket().url(QStringLiteral("bench"));
        config.tokenProvider = []() -> QCoro::Task<QString> { co_return QStringLiteral("bench"); };
        // Both callbacks capture this, so the Channel must stay at one address for as long as its
        // client lives.
        config.onAck = [this](const QString &, qint64) { ++acks; };
        config.onMessage = [this](const QJsonObject &, qint64 seq) { lastDelivered = seq; };
        client = std::make_unique<realtime::ReliableWebSocketClient>(config, Clock::system(), database);
        // The connection is started without being awaited; ready then tells whether the
        // authenticated state was reached before waitUntil gave up.
        startDetached(client->connect());
        ready = testing_support::waitUntil([this] { return client->state() == ConnectionState::authenticated; });
    }

    ~Channel()
    {
        // The client goes first, while the database and the fields its callbacks write to still
        // exist, and before the log level is raised to Info, so its teardown is silenced as well.
        client.reset();
        Logger::setRootLevel(LogLevel::Info);
    }

    FakeBackend backend;
    RealtimeRoutes routes{backend.webSocket()};
    QTemporaryDir dir;
    // Declared after dir, which holds its file: members are destroyed in reverse order, so the
    // database goes before the directory is removed.
    realtime::AppDatabase database{dir.filePath(QStringLiteral("ws_cache.db"))};
    std::unique_ptr<realtime::ReliableWebSocketClient> client;
    bool ready = false;
    int acks = 0;
    qint64 lastDelivered = 0;
};

// Sorts its own copy, so the caller's samples keep their order. With 2000 samples, 0.50 picks
// index 1000 and 0.99 picks index 1980; the min keeps a fraction of 1 on the last element. The
// list must not be empty, as size() - 1 would wrap around.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// One chat send from the call to the server's acknowledgement reaching the
// application: outbox insert, frame out, ack in, outbox row settled.
void BM_SendAckRoundTrip(benchmark::State &state)
{
    Channel channel;
    if (!channel.ready) {
        state.SkipWithError("client did not authenticate");
        return;
    }
    const QJsonObject payload{{QStringLiteral("conversation_id"), 1},
                              {QStringLiteral("content"), QStringLiteral("你好")},
                              {QStringLiteral("message_type"), QStringLiteral("text")}};
    std::vector<double> micros;
    QElapsedTimer timer;
    for (auto _ : state) {
        // Read before the send, because the acknowledgement may arrive while await is still
        // running. A count taken afterwards would already include it, and the wait would then look
        // for one more.
        const int before = channel.acks;
        timer.start();
        testing_support::await(channel.client->send(payload));
        if (!testing_support::waitUntil([&] { return channel.acks > before; })) {
            state.SkipWithError("acknowledgement did not arrive");
            return;
        }
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_SendAckRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// The raw limit for the round trip above: a bare WebSocket on the same
// loopback server, one "ping" out and its "pong" back, nothing stored.
void BM_LoopbackPingRoundTrip(benchmark::State &state)
{
    FakeBackend backend;
    QWebSocket socket;
    int pongs = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&pongs](const QString &frame) {
        if (frame.contains(QStringLiteral("pong")))
            ++pongs;
    });
    // If the backend does not start, the socket is never opened, and the wait below runs out and
    // reports the failure.
    if (backend.start() != 0)
        socket.open(backend.webSocket().url(QStringLiteral("bench")));
    if (!testing_support::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        state.SkipWithError("socket did not connect");
        return;
    }
    const QString ping = QStringLiteral(R"({"type":"ping","payload":{}})");
    std::vector<double> micros;
    QElapsedTimer timer;
    for (auto _ : state) {
        const int before = pongs;
        timer.start();
        socket.sendTextMessage(ping);
        if (!testing_support::waitUntil([&] { return pongs > before; })) {
            state.SkipWithError("pong did not arrive");
            return;
        }
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_LoopbackPingRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// 10,000 numbered events pushed in order by the server to a freshly
// authenticated client, each delivered to the application, until the stored
// counter has caught up with the last one.
void BM_ReceiveInOrder(benchmark::State &state)
{
    constexpr int frames = 10'000;
    for (auto _ : state) {
        state.PauseTiming();
        // A new channel for each iteration brings its own backend and database file, so no counter
        // carries over. The checks below rely on event 10,000 having sequence number 10,000.
        auto channel = std::make_unique<Channel>();
        if (!channel->ready) {
            state.SkipWithError("client did not authenticate");
            return;
        }
        state.ResumeTiming();
        for (int i = 0; i < frames; ++i)
            channel->routes.push(
                QJsonObject{{QStringLiteral("event"), QStringLiteral("tick")}, {QStringLiteral("i"), i}});
        const bool delivered = testing_support::waitUntil([&] { return channel->lastDelivered == frames; }, 120'000);
        // Storage is polled only once delivery has succeeded; lastDelivered alone says nothing
        // about what the database holds.
        const bool persisted =
            delivered
            && testing_support::waitUntil(
                [&] { return testing_support::await(channel->database.getLastReceivedSeq()) == frames; }, 120'000);
        state.PauseTiming();
        if (!persisted) {
            state.SkipWithError("frames were not all delivered and persisted");
            return;
        }
        // Destroyed here while timing is paused; left to the end of the loop body, the teardown
        // would fall after ResumeTiming and be counted.
        channel.reset();
        state.ResumeTiming();
    }
    // The total is divided by the measured wall time, since UseRealTime is set: 3 iterations give
    // 30,000 frames, so 2 timed seconds would show 15,000 per second.
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()) * frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiveInOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
