#include "platform/ui/lists/callback_list_adapter.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "providers/community_chat/community_chat_state.h"
#include "screens/community/community_chat_bubble.h"
#include "screens/community/community_chat_message_list.h"
#include "scroll_through.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLabel>

#include <benchmark/benchmark.h>

namespace {

constexpr int messageCount = 10'000;

QString sentence(int index)
{
    return QStringLiteral("第%1条：周六漫展二号门集合，记得带充电宝和相机。").arg(index).repeated(1 + index % 4);
}

// A community chat as the server sends it: text from six members and the
// user, a quoted reply every seventh row, a system notice every fiftieth and
// a shared post every thirty-first.
CommunityChatState chatState()
{
    CommunityChatState state;
    state.isLoading = false;
    state.hasMore = true;
    state.messages.reserve(messageCount);
    const QDateTime start(QDate(2026, 11, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < messageCount; ++i) {
        const qint64 sender = 1 + i % 7;
        QJsonObject row{{"id", 1000 + i},
                        {"conversation_id", 60},
                        {"community_id", 1},
                        {"sender_id", sender},
                        {"sender", QJsonObject{{"id", sender}, {"display_name", QStringLiteral("成员%1").arg(sender)}}},
                        {"content", sentence(i)},
                        {"message_type", "text"},
                        {"created_at", start.addSecs(60 * i).toString(Qt::ISODate)}};
        if (i % 50 == 0)
            row.insert("message_type", "system");
        else if (i % 31 == 0)
            row.insert("message_type", "post");
        else if (i % 7 == 0) {
            row.insert("quote_message_id", 999 + i);
            row.insert("quote_preview", sentence(i - 1).left(50));
        }
        state.messages.append(row);
    }
    return state;
}

// The raw figure in the same run: 10,000 plain text rows in the same list, reversed as a chat.
void BM_PlainChatListScrollThrough(benchmark::State &state)
{
    const CommunityChatState chat = chatState();
    CallbackListAdapter rows([] { return messageCount; },
                             [] {
        auto *label = new QLabel;
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(12, 8, 12, 8);
        return label;
    },
                             [&chat](QWidget *row, int index) {
        static_cast<QLabel *>(row)->setText(chat.messages.at(messageCount - 1 - index).value("content").toString());
    });
    LazyListView view;
    view.resize(480, 900);
    view.setReversed(true);
    view.setEstimatedRowHeight(72);
    view.setAdapter(&rows);
    view.show();
    scrollThrough(state, view, [&view] { return view.rowWidgetCount(); });
}
BENCHMARK(BM_PlainChatListScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 community messages in the chat's own message list: bubbles with
// avatars, names, quotes, times, system notices and post cards.
void BM_CommunityChatScrollThrough(benchmark::State &state)
{
    CommunityChatMessageList list;
    list.resize(480, 900);
    list.setState(chatState(), 1);
    list.show();
    QCoreApplication::processEvents();
    scrollThrough(state, *list.list(), [&list] { return int(list.findChildren<CommunityChatBubble *>().size()); });
    state.counters["messages"] = messageCount;
}
BENCHMARK(BM_CommunityChatScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
