/*
 * Serves the message list with row widgets and works out what changed between two states of the
 * room. update() stores the new state, writes a text signature for each row and compares these
 * with the previous ones, so a row is redrawn only when its signature differs. Entries take the
 * indexes from 0, newest first, and the footer, when shown, takes the one after the last entry.
 * createRow() and bindRow() must agree on the widget class of each kind, as the binding casts
 * without a check.
 */
#include "screens/chat/chat_message_rows.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QStackedLayout>

namespace {

using namespace ChatMessageGrouping;

// A centred label row: a time separator in a small pill, or a system line.
class CentredLineRow : public QWidget {
public:
    explicit CentredLineRow(bool pill)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(24, pill ? 10 : 6, 24, pill ? 4 : 6);
        label = new PlainLabel;
        // A system line may be long and wraps, while a separator stays on one line so that its
        // pill fits the text.
        label->setWordWrap(!pill);
        label->setAlignment(Qt::AlignCenter);
        setFontStyle(label, 12);
        setTextColor(label, &AppColors::textSecondary);
        if (pill) {
            label->setContentsMargins(10, 3, 10, 3);
            // The stylesheet holds a fixed colour name, so it is composed in the theme callback
            // instead of once here.
            followTheme(label, [shown = label] {
                shown->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                                         .arg(AppColors::backgroundSecondary().name()));
            });
        }
        row->addStretch(1);
        row->addWidget(label);
        row->addStretch(1);
    }
    PlainLabel *label;
};

// The footer at the top of the history: a link to older messages, or a spinner while they load.
class FooterRow : public QWidget {
public:
    explicit FooterRow(std::function<void()> loadOlder)
    {
        // The same height for link and spinner, so that starting to load does not shift the
        // history.
        setFixedHeight(44);
        auto *stack = new QStackedLayout(this);
        link = new TextButton(QStringLiteral("查看更早的消息"));
        link->setTextStyle(13, QFont::Normal);
        QObject::connect(link, &TextButton::clicked, link, std::move(loadOlder));
        auto *linkBox = new QWidget;
        auto *linkRow = new QHBoxLayout(linkBox);
        linkRow->addWidget(link, 0, Qt::AlignCenter);
        spinner = new ProgressRing(nullptr, 16, 2);
        spinner->setColor(AppColors::accent());
        auto *spinnerBox = new QWidget;
        auto *spinnerRow = new QHBoxLayout(spinnerBox);
        spinnerRow->addWidget(spinner, 0, Qt::AlignCenter);
        // setLoading() picks by index, so the link has to be added first and the spinner second.
        stack->addWidget(linkBox);
        stack->addWidget(spinnerBox);
    }
    void setLoading(bool loading) { static_cast<QStackedLayout *>(layout())->setCurrentIndex(loading ? 1 : 0); }
    TextButton *link;
    ProgressRing *spinner;
};

// Lists the message fields whose change has to redraw a row. A changeable field that a bubble
// comes to show must be added here, or update() takes the row for unchanged and leaves the old
// drawing. Missing upload progress counts as -1, which keeps it apart from 0.
QString messageSignature(const Message &m)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(m.id)
        .arg(m.status)
        .arg(m.isRecalled)
        .arg(m.isRead)
        .arg(m.uploadProgress.value_or(-1))
        .arg(m.content.value_or(QString()), m.mediaUrl.value_or(QString()), m.failureMessage.value_or(QString()))
        .arg(m.retryable.value_or(false));
}

} // namespace

ChatMessageRows::ChatMessageRows(ChatMessageGroupRow::Actions actions, std::function<void()> loadOlder)
    : _actions(std::move(actions)), _loadOlder(std::move(loadOlder))
{
}

int ChatMessageRows::count() const
{
    return int(_entries.size()) + (_footer.shown ? 1 : 0);
}

int ChatMessageRows::kindOf(int index) const
{
    // An index past the entries can only be the footer. It is tested before _entries is read, here
    // and in bindRow() and signature().
    if (index >= _entries.size())
        return footerKind;
    const Entry &entry = _entries.at(index);
    if (std::holds_alternative<TimeSeparator>(entry))
        return separatorKind;
    if (std::holds_alternative<SystemLine>(entry))
        return systemKind;
    return groupKind;
}

QWidget *ChatMessageRows::createRow(int kind)
{
    switch (kind) {
    case separatorKind:
        return new CentredLineRow(true);
    case systemKind:
        return new CentredLineRow(false);
    case groupKind:
        // The row gets its own copy of the callbacks.
        return new ChatMessageGroupRow(_actions);
    default:
        return new FooterRow(_loadOlder);
    }
}

void ChatMessageRows::bindRow(QWidget *row, int index)
{
    if (index >= _entries.size()) {
        static_cast<FooterRow *>(row)->setLoading(_footer.loading);
        return;
    }
    const Entry &entry = _entries.at(index);
    if (const auto *separator = std::get_if<TimeSeparator>(&entry)) {
        static_cast<CentredLineRow *>(row)->label->setText(separator->label);
    } else if (const auto *line = std::get_if<SystemLine>(&entry)) {
        static_cast<CentredLineRow *>(row)->label->setText(line->text);
    } else {
        const auto &group = std::get<MessageGroup>(entry);
        // The stored context is shared by all rows, so the two values that depend on the run are
        // filled in on a copy.
        ChatMessageGroupRow::Context context = _context;
        context.own = group.senderId == _currentUserId;
        context.newestGroup = index == newestGroupRow();
        static_cast<ChatMessageGroupRow *>(row)->bind(group, context);
    }
}

int ChatMessageRows::rowOfMessage(qint64 messageId) const
{
    // Only message runs are searched: a message shown as a system line is not found and gives -1.
    for (int i = 0; i < _entries.size(); ++i)
        if (const auto *group = std::get_if<MessageGroup>(&_entries.at(i)))
            for (const Message &message : group->messages)
                if (message.id == messageId)
                    return i;
    return -1;
}

int ChatMessageRows::newestGroupRow() const
{
    // Entries run from newest to oldest, so the first run met is the newest. With a system line at
    // 0 and a run at 1 the answer is 1.
    for (int i = 0; i < _entries.size(); ++i)
        if (std::holds_alternative<MessageGroup>(_entries.at(i)))
            return i;
    return -1;
}

// The word before the first bar names the kind of row, and update() reads it back to compare
// kinds, so each kind needs a prefix of its own.
QString ChatMessageRows::signature(int index) const
{
    if (index >= _entries.size())
        return QStringLiteral("footer|%1").arg(_footer.loading);
    const Entry &entry = _entries.at(index);
    if (const auto *separator = std::get_if<TimeSeparator>(&entry))
        return QStringLiteral("time|") + separator->label;
    if (const auto *line = std::get_if<SystemLine>(&entry))
        return QStringLiteral("system|") + line->text;
    const auto &group = std::get<MessageGroup>(entry);
    QString text = QStringLiteral("group|%1|%2|%3|%4").arg(group.senderId).arg(group.showAvatar).arg(group.startsRun);
    // Part of the signature because the delivery line depends on it: when a newer run arrives, the
    // former newest one changes from 1 to 0 and is rebound without the line.
    text += QLatin1Char('|') + QString::number(index == newestGroupRow());
    for (const Message &message : group.messages) {
        text += QLatin1Char('#') + messageSignature(message);
        text += QStringLiteral("|h%1|r%2|p%3")
                    .arg(_context.highlightMessageId == message.id)
                    .arg(_context.heartedIds.contains(message.id))
                    .arg(message.clientMsgId && _context.localPictures.contains(*message.clientMsgId));
    }
    return text;
}

void ChatMessageRows::update(QList<Entry> entries, qint64 currentUserId, const ChatMessageGroupRow::Context &context,
                             Footer footer, LazyListView *list)
{
    const QStringList before = _signatures;
    // Both comparisons need the old state and must come before the members are overwritten.
    const bool firstFill = _entries.isEmpty() && !_footer.shown;
    // The signatures contain neither the window width nor the two users, so a change in these is
    // caught here and leads to a full reset. An absent other user counts as id 0.
    const bool widthChanged =
        context.windowWidth != _context.windowWidth || currentUserId != _currentUserId
        || (context.otherUser ? context.otherUser->id : 0) != (_context.otherUser ? _context.otherUser->id : 0);
    _entries = std::move(entries);
    _currentUserId = currentUserId;
    _context = context;
    _footer = footer;
    QStringList after;
    after.reserve(count());
    // signature() and count() read the members, so the new state has to be in place by now.
    for (int i = 0; i < count(); ++i)
        after << signature(i);
    _signatures = after;
    // Without a list the state and signatures are still stored, ready for the next comparison.
    if (!list)
        return;
    if (firstFill || widthChanged) {
        list->reset();
        return;
    }
    // Rows that kept their content at either end stay; the span between is replaced.
    const int oldCount = int(before.size());
    const int newCount = int(after.size());
    int head = 0;
    while (head < oldCount && head < newCount && before.at(head) == after.at(head))
        ++head;
    int tail = 0;
    // Bounded by what the head left over, so no row is counted at both ends. Going from [a] to [a,
    // a] gives head 1 and tail 0, hence one insertion.
    while (tail < oldCount - head && tail < newCount - head
           && before.at(oldCount - 1 - tail) == after.at(newCount - 1 - tail))
        ++tail;
    // Take [A, B, C] becoming [N, A2, B, C], where A2 is A without its newest mark. The head is 0
    // and the tail 2, so 1 row is removed and 2 inserted: row 0 is reported as changed and one row
    // as inserted at 1.
    const int removed = oldCount - head - tail;
    const int inserted = newCount - head - tail;
    int changed = std::min(removed, inserted);
    // A row widget is rebound only to a row of its own kind (the footer's place may go to a page of history).
    const auto kindOfSignature = [](const QString &text) { return QStringView(text).left(text.indexOf(u'|')); };
    for (int i = 0; i < changed; ++i)
        if (kindOfSignature(before.at(head + i)) != kindOfSignature(after.at(head + i))) {
            // One mismatch gives up rebinding for the whole span. If the footer gives way to a
            // separator and a run, one row is removed and two are inserted.
            changed = 0;
            break;
        }
    if (changed > 0)
        list->notifyChanged(head, changed);
    // Both a removal and an insertion occur only when nothing is rebound. The removal goes first,
    // so the insertion at the same index lands in the gap it left.
    if (removed > changed)
        list->notifyRemoved(head + changed, removed - changed);
    if (inserted > changed)
        list->notifyInserted(head + changed, inserted - changed);
}
