#pragma once

#include "platform/ui/lists/lazy_list_adapter.h"
#include "screens/chat/chat_message_group_row.h"
#include "screens/chat/chat_message_grouping.h"

#include <QList>
#include <QString>

#include <functional>

class LazyListView;

// The rows of the chat room's message list, newest first for a reversed
// list: time separators, system lines, message runs and, at the top while
// older history can be loaded, a footer that loads it. update() tells the
// list only which rows changed, so a new message or a page of history keeps
// the measured heights and the reading position of everything else.
class ChatMessageRows : public LazyListAdapter {
public:
    enum Kind { separatorKind, systemKind, groupKind, footerKind };

    struct Footer {
        bool shown = false;
        bool loading = false;
    };

    ChatMessageRows(ChatMessageGroupRow::Actions actions, std::function<void()> loadOlder);

    // The entries, the signed-in user, the room's context and the footer; only what differs is rebound.
    void update(QList<ChatMessageGrouping::Entry> entries, qint64 currentUserId,
                const ChatMessageGroupRow::Context &context, Footer footer, LazyListView *list);

    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

    const QList<ChatMessageGrouping::Entry> &entries() const { return _entries; }
    // The row holding the message, or -1.
    int rowOfMessage(qint64 messageId) const;
    // The first message run in newest-first order, or -1.
    int newestGroupRow() const;

private:
    QString signature(int index) const;

    ChatMessageGroupRow::Actions _actions;
    std::function<void()> _loadOlder;
    QList<ChatMessageGrouping::Entry> _entries;
    QStringList _signatures;
    qint64 _currentUserId = 0;
    ChatMessageGroupRow::Context _context;
    Footer _footer;
};
