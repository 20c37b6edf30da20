#pragma once

#include "platform/ui/lists/lazy_list_adapter.h"
#include "providers/community_chat/community_chat_state.h"

#include <QJsonObject>
#include <QStackedWidget>

#include <optional>

class BackToLatestButton;
class CutShortHighlight;
class LazyListView;
class QLabel;

// The message area of the community chat: five grey bars while the first
// load runs with nothing to show, a welcome when the chat is empty, otherwise
// the rows newest at the bottom in a recycling list, topped by
// "查看更早的消息" (a spinner while older rows load) while the server has more.
// A highlighted row flashes once and then reports it; so does a row whose flash
// was cut short by binding it to another message. Rows that end before the
// newest message (a jump's window) ask for the next page down when the view
// nears their end; "回到最新" floats over the list while the view is away
// from the newest messages.
class CommunityChatMessageList : public QStackedWidget, private LazyListAdapter {
    Q_OBJECT
public:
    explicit CommunityChatMessageList(QWidget *parent = nullptr);

    void setState(const CommunityChatState &state, std::optional<qint64> myId);
    LazyListView *list() const { return _list; }
    BackToLatestButton *backToLatest() const { return _backToLatest; }
    // Shows the newest row at the bottom of the view.
    void scrollToNewest();
    QWidget *skeleton() const { return _skeleton; }
    QWidget *emptyState() const { return _empty; }
    // List index of the message with that id; -1 when it is not listed.
    int indexOfMessage(qint64 messageId) const;
    // Scrolls the message into the middle of the view when it is listed.
    void scrollToMessage(qint64 messageId);
    // Puts the message's row at the bottom edge of the view at once, so that
    // older rows loaded above it fill the view.
    void revealAtBottom(qint64 messageId);
    // Whether the row widget of the message is laid out now.
    bool isMessageLaidOut(qint64 messageId) const;

Q_SIGNALS:
    void loadMoreClicked();
    void loadNewerRequested();
    void backToLatestClicked();
    void avatarLongPressed(const QJsonObject &row);
    void messageLongPressed(const QJsonObject &row, bool isMine);
    void retryClicked(const QJsonObject &row);
    void quoteTapped(std::optional<qint64> quotedId);
    void highlightEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Kind { messageKind = 0, loadMoreKind = 1 };

    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;
    QWidget *createMessageRow();
    QWidget *createLoadMoreRow();
    bool showsLoadMore() const;
    const QJsonObject &rowAt(int index) const;
    void applyColours();
    void askForNewerNearTheEnd();

    QWidget *_skeleton;
    QWidget *_empty;
    LazyListView *_list;
    CutShortHighlight *_cutShortHighlight;
    BackToLatestButton *_backToLatest;
    CommunityChatState _state;
    std::optional<qint64> _myId;
};
