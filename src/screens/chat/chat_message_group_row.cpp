/*
 * Builds and rebuilds the widgets for one sender's run of messages. bind() makes fresh bubbles and
 * delivery lines each time but carries over the wrapper of a message that was already in the row,
 * matching by message id, so that an animation in the wrapper survives. _wrappers and _wrapperIds
 * run parallel and are replaced together at the end of bind(). What the user does in a bubble goes
 * out through the callbacks in _actions.
 */
#include "screens/chat/chat_message_group_row.h"

#include "screens/chat/send_status_icon.h"
#include "utils/image_utils.h"
#include "widgets/chat/message_highlight_wrapper.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int avatarRadius = 16;

} // namespace

ChatMessageGroupRow::ChatMessageGroupRow(Actions actions, QWidget *parent)
    : QWidget(parent), _actions(std::move(actions))
{
    // Both layouts hang under this one, which is installed on the row, so a widget added to
    // _column later becomes a child of the row and is deleted with it.
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(12, 12, 16, 2);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _avatarSlot = new QWidget;
    _avatarSlot->setFixedSize(2 * avatarRadius, 2 * avatarRadius);
    auto *slotLayout = new QVBoxLayout(_avatarSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_avatarSlot, 0, Qt::AlignBottom);
    _column = new QVBoxLayout;
    _column->setSpacing(0);
    row->addLayout(_column, 1);
    _outer->addLayout(row);
}

void ChatMessageGroupRow::bind(const ChatMessageGrouping::MessageGroup &group, const Context &context)
{
    // A run that continues the same sender after a short pause sits 2 pixels below the previous
    // one, others 12. topSpacing() reads this value back.
    _outer->setContentsMargins(12, group.startsRun ? 12 : 2, 16, 2);
    _avatarSlot->setVisible(!context.own);
    const std::optional<qint64> avatarUser = context.otherUser ? std::optional(context.otherUser->id) : std::nullopt;
    // The avatar is rebuilt only when the user id differs from the one it was made for, so
    // rebinding within one room keeps the widget. Own runs hide the whole slot and leave the old
    // avatar in it.
    if (!context.own && (!_avatar || _avatarUserId != avatarUser)) {
        delete _avatar;
        _avatar = ImageUtils::buildAvatar(context.otherUser, avatarRadius, _avatarSlot);
        _avatarSlot->layout()->addWidget(_avatar);
        _avatarUserId = avatarUser;
    }
    if (_avatar) {
        // Hidden but still taking its place, so the run's bubbles stay aligned.
        QSizePolicy policy = _avatar->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        _avatar->setSizePolicy(policy);
        _avatar->setVisible(group.showAvatar);
    }

    // Delivery lines hold no state worth keeping and are made anew. The loop after this deletes
    // only layout items, not widgets: the wrappers stay alive as children of the row, to be reused
    // or deleted below.
    qDeleteAll(_extras);
    _extras.clear();
    while (QLayoutItem *item = _column->takeAt(0))
        delete item;
    // A wrapper stays with its message across rebinds, so a running flash goes on.
    QList<MessageHighlightWrapper *> wrappers;
    QList<qint64> ids;
    const int size = int(group.messages.size());
    for (int i = 0; i < size; ++i) {
        const Message &message = group.messages.at(i);
        ChatBubble::Placement placement;
        placement.own = context.own;
        placement.groupSize = size;
        placement.first = i == 0;
        placement.last = i == size - 1;
        placement.hearted = context.heartedIds.contains(message.id);
        placement.windowWidth = context.windowWidth;
        // A window 400 wide gives bubbles of at most 280.
        placement.maxWidth = int(context.windowWidth * 0.7);
        if (message.clientMsgId)
            placement.localPicture = context.localPictures.value(*message.clientMsgId);
        auto *bubble = new ChatBubble(message, placement);
        // The callbacks are called without a check for an empty function, so the creator of the
        // row has to fill them in.
        connect(bubble, &ChatBubble::menuRequested, this, [this](const Message &m) { _actions.showMenu(m); });
        connect(bubble, &ChatBubble::heartToggled, this, [this](qint64 id) { _actions.toggleHeart(id); });
        connect(bubble, &ChatBubble::quoteTapped, this, [this](qint64 id) { _actions.quoteTapped(id); });
        connect(bubble, &ChatBubble::imageRetryRequested, this, [this](qint64 id) { _actions.retryImage(id); });
        connect(bubble, &ChatBubble::imageOpened, this, [this](const QString &url) { _actions.openImage(url); });
        connect(bubble, &ChatBubble::postOpened, this, [this](qint64 id) { _actions.openPost(id); });

        // Without a message to highlight the optional is empty and equals no id, so this is false.
        const bool highlighted = context.highlightMessageId == message.id;
        const int reuse = int(_wrapperIds.indexOf(message.id));
        MessageHighlightWrapper *wrapper = nullptr;
        if (reuse >= 0 && _wrappers.at(reuse)) {
            wrapper = _wrappers.at(reuse);
            // Clearing the slot marks the wrapper as taken. What is still set after the loop
            // belongs to messages that left the row, and a second message with the same id gets a
            // wrapper of its own.
            _wrappers[reuse] = nullptr;
            // takeAt only detaches the old bubble from the layout. The widget must be deleted
            // before its item, which is the way to reach it.
            QLayoutItem *old = wrapper->layout()->takeAt(0);
            delete old->widget();
            delete old;
            wrapper->layout()->addWidget(bubble);
            wrapper->setHighlight(highlighted);
        } else {
            wrapper = new MessageHighlightWrapper(bubble, highlighted, [this] { _actions.highlightEnded(); });
        }
        wrappers << wrapper;
        ids << message.id;
        _column->addWidget(wrapper);
        // Shown now rather than when the event loop next turns, so the list measures the row with them.
        bubble->show();
        wrapper->show();

        const bool failed = message.status == QLatin1String("failed");
        const bool newestTail = context.newestGroup && i == size - 1;
        // Under an own run, a failed message gets a line wherever it stands, while a message in
        // any other state gets one only as the last of the newest run. In a newest run of three
        // whose first message failed, the first and the third have lines.
        if (context.own && (failed || newestTail)) {
            auto *line = new SendStatusIcon;
            std::function<void()> retry;
            if (failed)
                retry = [this, message] { _actions.retryMessage(message); };
            line->setMessage(message, std::move(retry));
            _extras << line;
            _column->addWidget(line);
            line->show();
        }
    }
    // Asked before the leftover wrappers are deleted, but reported only once the row is in its new
    // state, so the callback finds bubbles() and wrappers() up to date.
    const bool flashLeft = std::any_of(_wrappers.cbegin(), _wrappers.cend(),
                                       [](MessageHighlightWrapper *left) { return left && left->isFlashing(); });
    qDeleteAll(_wrappers);
    _wrappers = wrappers;
    _wrapperIds = ids;
    if (flashLeft)
        _actions.highlightLeft();
}

QList<ChatBubble *> ChatMessageGroupRow::bubbles() const
{
    QList<ChatBubble *> result;
    // Relies on bind() leaving no empty slots in the list and on the bubble being a direct child
    // of its wrapper.
    for (MessageHighlightWrapper *wrapper : _wrappers)
        result << wrapper->findChild<ChatBubble *>(QString(), Qt::FindDirectChildrenOnly);
    return result;
}

QList<SendStatusIcon *> ChatMessageGroupRow::statusLines() const
{
    QList<SendStatusIcon *> result;
    // The cast holds because bind() puts nothing but SendStatusIcon into _extras.
    for (QWidget *extra : _extras)
        result << static_cast<SendStatusIcon *>(extra);
    return result;
}

int ChatMessageGroupRow::topSpacing() const
{
    return _outer->contentsMargins().top();
}
