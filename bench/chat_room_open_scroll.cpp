#include "peak_memory.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "providers/chat_room_state.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/messages/messages_notifier.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_room_screen.h"
#include "scroll_through.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/realtime/fake_websocket_client.h"
#include "services/realtime/websocket_service.h"
#include "support/session_container.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr qint64 conversationId = 7;
constexpr qint64 earlierConversationId = 8;
constexpr int messageCount = 10'000;
constexpr int earlierMessageCount = 30;

// 10,000 messages of two users, mostly a minute apart with a pause now and
// then (new runs and day labels), texts of one to three lines, every
// twentieth a shared post and every fiftieth a quote.
QJsonArray history(qint64 conversation = conversationId, int count = messageCount)
{
    const QDateTime start(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);
    QJsonArray messages;
    qint64 minute = 0;
    for (int i = 1; i <= count; ++i) {
        minute += i % 7 == 0 ? 95 : 1;
        QJsonObject message{
            {"id", i},
            {"conversation_id", conversation},
            {"sender_id", (i / 3) % 2 ? 1 : 2},
            {"content",
             QStringLiteral("第%1条：周末的漫展一起去吗？我们可以早点出发排队。").arg(i).repeated(1 + i % 3)},
            {"message_type", i % 20 == 0 ? "post" : "text"},
            {"is_read", true},
            {"created_at", start.addSecs(60 * minute).toString(Qt::ISODate)}};
        if (i % 20 == 0)
            message.insert("related_id", 100 + i);
        if (i % 50 == 0) {
            message.insert("quote_message_id", i - 5);
            message.insert("quote_preview", QStringLiteral("第%1条").arg(i - 5));
        }
        messages.append(message);
    }
    return messages;
}

RawApiResponse answer(const QJsonValue &data)
{
    RawApiResponse response;
    response.success = true;
    response.data = data;
    return response;
}

// The room state over a data layer whose memory holds the whole history, as
// a prefetched conversation leaves it; the server cannot be reached, so the
// cached history is what the room shows.
struct CachedRoom {
    DataLayer layer;
    websocket_testing::FakeWebSocketClientFactory clients;
    WebSocketService ws{[this] {
        WebSocketService::Dependencies deps;
        deps.tokenSource = [] { return std::optional<QString>(QStringLiteral("tok")); };
        deps.clientFactory = clients.factory();
        deps.endpoint = QStringLiteral("https://karvo.test/ws");
        deps.recordDiagnostics = false;
        return deps;
    }()};
    std::unique_ptr<testing_support::SessionContainer> session;

    explicit CachedRoom(const QJsonArray &messages)
    {
        MessagesNotifier::Services services;
        services.getMessages = [](qint64, int) -> QCoro::Task<RawApiResponse> { co_return RawApiResponse(); };
        services.getMessagesAfter = [](qint64, qint64) -> QCoro::Task<RawApiResponse> {
            co_return answer(QJsonObject{{"messages", QJsonArray()}});
        };
        services.getMessagesAround = [](qint64, qint64) -> QCoro::Task<RawApiResponse> {
            co_return answer(QJsonObject{{"messages", QJsonArray()}});
        };
        services.getUserStatus = [](qint64) -> QCoro::Task<RawApiResponse> { co_return answer(QJsonObject()); };
        services.webSocket = &ws;
        services.dataLayer = &layer;
        services.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
        services.playSendSound = [] {};
        ConversationsNotifier::Services conversations;
        conversations.getConversations = []() -> QCoro::Task<RawApiResponse> { co_return answer(QJsonObject()); };
        conversations.webSocket = &ws;
        conversations.dataLayer = &layer;
        conversations.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
        conversations.isConversationOpen = &ChatRoomState::isOpen;
        ChatRoomServices room;
        room.webSocket = &ws;
        room.markRead = [](qint64) -> QCoro::Task<RawApiResponse> { co_return answer(QJsonObject()); };
        session = std::make_unique<testing_support::SessionContainer>(
            QJsonObject{{"id", 1}, {"username", "demo"}}, QStringLiteral("tok"),
            std::vector<ProviderOverride>{messagesServicesProvider.overrideWithValue(services),
                                          conversationsServicesProvider.overrideWithValue(conversations),
                                          chatRoomServicesProvider.overrideWithValue(room)});
        testing_support::await(layer.write(CacheKeys::msgWarmup(conversationId),
                                           QJsonObject{{"messages", messages}, {"has_more", false}}));
        const QJsonArray earlier = history(earlierConversationId, earlierMessageCount);
        testing_support::await(layer.write(CacheKeys::msgWarmup(earlierConversationId),
                                           QJsonObject{{"messages", earlier}, {"has_more", false}}));
    }
};

Conversation peerConversation(qint64 id = conversationId)
{
    Conversation conversation;
    conversation.id = id;
    conversation.otherUser = User::fromJson({{"id", 2}, {"username", "xiaoyu"}, {"display_name", "小雨"}});
    return conversation;
}

void paint(QWidget *viewport)
{
    QImage frame(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    viewport->render(&painter);
}

// Opens the chat room on the conversation and waits until its first frame,
// newest messages in view, is painted.
ChatRoomScreen *openRoom(QWidget &window, qint64 conversation)
{
    auto *screen = new ChatRoomScreen(peerConversation(conversation), &window);
    screen->setGeometry(window.rect());
    screen->show();
    QDeadlineTimer limit(30'000);
    while ((screen->rows().entries().isEmpty() || !screen->messageList()->isVisible()) && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    paint(screen->messageList()->viewport());
    return screen;
}

// The chat room opened on a conversation whose 10,000 messages are cached
// (time until its first frame shows the newest messages), then scrolled
// from the newest to the oldest message. A short chat is opened and closed
// first, untimed, as the user has seen chats (and the fonts of their texts
// have been loaded) before this one: `first_paint_ms` is the room's own cost.
void BM_ChatRoomOpenAndScroll(benchmark::State &state)
{
    CachedRoom room(history());
    QWidget window;
    window.resize(400, 800);
    room.session->container->attachTo(&window);
    window.show();
    delete openRoom(window, earlierConversationId);
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    ChatRoomScreen *screen = openRoom(window, conversationId);
    const double firstPaintMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double afterOpen = peakResidentMiB();
    // The room reads the cached history a page at a time as the reader scrolls up; bring all of it in
    // (untimed) so that the scroll below goes through the whole conversation.
    MessagesNotifier &notifier = room.session->container->readNotifier(messagesProvider(conversationId));
    while (notifier.state().hasMore) {
        QCoro::Task<> loading = notifier.loadMore();
        testing_support::await(std::move(loading));
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    scrollThrough(state, *screen->messageList(), [&window] { return int(window.findChildren<ChatBubble *>().size()); });
    state.counters["first_paint_ms"] = firstPaintMs;
    state.counters["peak_rss_after_open_MiB"] = afterOpen;
    state.counters["messages"] =
        double(room.session->container->read(messagesProvider(conversationId)).messages.size());
    delete screen;
}
BENCHMARK(BM_ChatRoomOpenAndScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The raw limit beside it: the same 10,000 messages as one bubble widget
// each in a plain scrolling column, built and painted once, then scrolled
// through the same way. Runs after the recycling list, so its peak memory
// includes the first run's.
void BM_PlainListBaseline(benchmark::State &state)
{
    const QJsonArray messages = history();
    QScrollArea area;
    area.resize(400, 800);
    area.setWidgetResizable(true);
    area.show();
    double firstPaintMs = 0;
    {
        const auto start = std::chrono::steady_clock::now();
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            const Message message = Message::fromJson(messages.at(i).toObject());
            ChatBubble::Placement placement;
            placement.own = message.senderId == 1;
            layout->addWidget(new ChatBubble(message, placement));
        }
        area.setWidget(column);
        QCoreApplication::processEvents();
        paint(area.viewport());
        firstPaintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    QScrollBar *bar = area.verticalScrollBar();
    double total = 0;
    double worst = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        bar->setValue(0);
        while (bar->value() < bar->maximum()) {
            const auto start = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            bar->setValue(bar->value() + area.viewport()->height() / 3);
            paint(area.viewport());
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            total += ms;
            worst = std::max(worst, ms);
            ++frames;
        }
    }
    state.counters["first_paint_ms"] = firstPaintMs;
    state.counters["frames"] = double(frames);
    state.counters["mean_frame_ms"] = total / double(std::max<qint64>(1, frames));
    state.counters["worst_frame_ms"] = worst;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_PlainListBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
