/*
 * Shows a chat state as one of three pages (loading bars, an empty hint or the messages) and
 * serves the message list as its adapter. _state.messages runs from oldest to newest while list
 * index 0 is the newest message at the bottom, so indexes are mirrored on the way in and out; the
 * row for earlier messages, when shown, takes the index after the oldest message. setState
 * compares the new state with the old one to choose between a reset, a rebind and leaving the rows
 * alone. User actions only leave as signals, and what is shown changes with the next setState.
 */
#include "screens/community/community_chat_message_list.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/community_chat/community_chat_rows.h"
#include "screens/community/community_chat_bubble.h"
#include "widgets/chat/back_to_latest_button.h"
#include "widgets/chat/cut_short_highlight.h"
#include "widgets/chat/message_highlight_wrapper.h"
#include "widgets/states/empty_state_widget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// How near the end of a window's rows the view comes before the next page down is asked.
constexpr int newerPageThreshold = 200;

// Five grey bars, alternately at the left and the right.
class LoadingBars : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is looked up on every paint, so a repaint is all a theme change needs.
        painter.setBrush(AppColors::isDark() ? QColor(0xFF2F3336) : QColor(0xFFE7E9EA));
        int y = 16;
        for (int i = 0; i < 5; ++i) {
            // The widths run 96, 138, 180, 96, 138. Odd bars are set against the right edge: in a
            // widget 400 wide, the second starts at 400 - 16 - 138 = 246.
            const int barWidth = 96 + 42 * (i % 3);
            const int x = i % 2 == 0 ? 16 : width() - 16 - barWidth;
            painter.drawRoundedRect(QRect(x, y, barWidth, 34), 16, 16);
            y += 34 + 10;
        }
    }
};

// The message row: a bubble inside the highlight wrapper.
struct MessageRow {
    MessageHighlightWrapper *wrapper;
    CommunityChatBubble *bubble;
};

} // namespace

CommunityChatMessageList::CommunityChatMessageList(QWidget *parent)
    : QStackedWidget(parent), _skeleton(new LoadingBars), _list(new LazyListView)
{
    auto *empty = new QWidget;
    auto *column = new QVBoxLayout(empty);
    column->addStretch();
    auto *title = new QLabel(QStringLiteral("在社群里开始第一句交流"));
    title->setObjectName(QStringLiteral("emptyTitle"));
    QFont font = title->font();
    font.setPixelSize(17);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto *subtitle = new QLabel(QStringLiteral("问一个问题、分享一个进展，或欢迎刚加入的伙伴。"));
    subtitle->setObjectName(QStringLiteral("emptySubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    auto *icon = new QLabel(QStringLiteral("💬"));
    QFont iconFont = icon->font();
    iconFont.setPixelSize(40);
    icon->setFont(iconFont);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(8);
    column->addWidget(title);
    column->addSpacing(6);
    column->addWidget(subtitle);
    column->addStretch();
    _empty = empty;

    _list->setReversed(true);
    _list->setEstimatedRowHeight(72);
    _list->setAdapter(this);
    // The helper gets callbacks instead of values, so each time it asks it sees the current
    // highlight and the rows laid out at that moment.
    _cutShortHighlight =
        new CutShortHighlight(_list,
                              {[this] { return _state.highlightedMessageId; },
                               [this](qint64 id) { return isMessageLaidOut(id); }, [this] { Q_EMIT highlightEnded(); }},
                              this);
    _backToLatest = new BackToLatestButton(_list);
    connect(_backToLatest, &QPushButton::clicked, this, &CommunityChatMessageList::backToLatestClicked);
    // Scrolling is one of two triggers for the next page; setState is the other, for rows that
    // arrive while the view already stands near the end.
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CommunityChatMessageList::askForNewerNearTheEnd);
    addWidget(_skeleton);
    addWidget(_empty);
    addWidget(_list);
    followTheme(this, [this] { applyColours(); });
}

void CommunityChatMessageList::setState(const CommunityChatState &state, std::optional<qint64> myId)
{
    // These comparisons have to run before _state is overwritten. myId counts as part of the rows
    // because it decides which messages are drawn as the user's own.
    const bool sameRows = state.messages == _state.messages && myId == _myId;
    // showsLoadMore() still reads the old state here. If hasMore stays true while isLoadingMore
    // turns true, the row remains but has to swap its text for the spinner, so that counts as a
    // change.
    const bool sameTop =
        showsLoadMore() == (state.hasMore || state.isLoadingMore) && state.isLoadingMore == _state.isLoadingMore;
    const bool sameHighlight = state.highlightedMessageId == _state.highlightedMessageId;
    _state = state;
    _myId = myId;
    // The bars appear only while there is nothing to show; a reload with messages present keeps
    // the list on screen.
    if (_state.isLoading && _state.messages.isEmpty())
        setCurrentWidget(_skeleton);
    else if (_state.messages.isEmpty())
        setCurrentWidget(_empty);
    else
        setCurrentWidget(_list);
    // A changed highlight alters neither the number nor the kind of rows, so it is enough to
    // report them as changed and let bindRow pass it on.
    if (!sameRows || !sameTop)
        _list->reset();
    else if (!sameHighlight)
        _list->notifyChanged(0, count());
    // While newer messages remain to be loaded, the bottom of the list is not the latest message,
    // and the button has to know that.
    _backToLatest->setListEndsEarly(_state.hasNewer);
    // A jump's flash first, where the user was taken; then the page below it.
    if (!_state.highlightedMessageId)
        askForNewerNearTheEnd();
}

// Asks for newer messages only while the list is the visible page. The request can repeat with
// every scroll step until setState brings isLoadingNewer, so the receiver has to cope with
// repeats. The wait for a highlight is in setState alone; scrolling during a flash can still ask.
void CommunityChatMessageList::askForNewerNearTheEnd()
{
    if (_state.hasNewer && !_state.isLoadingNewer && currentWidget() == _list
        && _list->scrollOffset() <= newerPageThreshold)
        Q_EMIT loadNewerRequested();
}

void CommunityChatMessageList::scrollToNewest()
{
    // The list is reversed, so offset 0 is its bottom end, at the newest loaded message.
    _list->setScrollOffset(0);
}

// Searches from the newest message back and returns a list index, not a position in
// _state.messages: of three messages, the one stored at position 2 has index 0 and the one at 0
// has index 2. The result is -1 when the message is not among the loaded ones.
int CommunityChatMessageList::indexOfMessage(qint64 messageId) const
{
    const qsizetype n = _state.messages.size();
    for (qsizetype i = 0; i < n; ++i)
        if (CommunityChatRows::messageId(_state.messages.at(n - 1 - i)) == messageId)
            return int(i);
    return -1;
}

// Works on loaded messages only and otherwise does nothing, so the state holding the message has
// to be set first. The 0.5 asks for the middle of the view.
void CommunityChatMessageList::scrollToMessage(qint64 messageId)
{
    const int index = indexOfMessage(messageId);
    if (index >= 0)
        _list->scrollToIndex(index, 0.5);
}

void CommunityChatMessageList::revealAtBottom(qint64 messageId)
{
    const int index = indexOfMessage(messageId);
    if (index >= 0)
        _list->jumpToIndex(index, 0.0);
}

// A loaded message can still have no widget, because the list builds rows lazily; both steps have
// to succeed.
bool CommunityChatMessageList::isMessageLaidOut(qint64 messageId) const
{
    const int index = indexOfMessage(messageId);
    return index >= 0 && _list->rowWidget(index) != nullptr;
}

// The loading flag counts too, so the spinner keeps its row even if hasMore is false during the
// request.
bool CommunityChatMessageList::showsLoadMore() const
{
    return _state.hasMore || _state.isLoadingMore;
}

int CommunityChatMessageList::count() const
{
    return int(_state.messages.size()) + (showsLoadMore() ? 1 : 0);
}

// With 30 messages and the extra row, indexes 0 to 29 are messages and 30 is the extra row.
// count() must agree with this.
int CommunityChatMessageList::kindOf(int index) const
{
    return index == _state.messages.size() ? loadMoreKind : messageKind;
}

// The index has to be that of a message: 0 up to the message count minus 1, never the load-more
// row. The reference points into _state, so it must not be kept across setState.
const QJsonObject &CommunityChatMessageList::rowAt(int index) const
{
    return _state.messages.at(_state.messages.size() - 1 - index);
}

QWidget *CommunityChatMessageList::createRow(int kind)
{
    return kind == loadMoreKind ? createLoadMoreRow() : createMessageRow();
}

// The widget is bound to many messages in turn, so the handlers read bubble->row() when the signal
// fires. Capturing a message here would report the one the widget showed first.
QWidget *CommunityChatMessageList::createMessageRow()
{
    auto *bubble = new CommunityChatBubble;
    auto *wrapper = new MessageHighlightWrapper(bubble, false, [this] { Q_EMIT highlightEnded(); });
    connect(bubble, &CommunityChatBubble::avatarLongPressed, this,
            [this, bubble] { Q_EMIT avatarLongPressed(bubble->row()); });
    connect(bubble, &CommunityChatBubble::longPressed, this,
            [this, bubble] { Q_EMIT messageLongPressed(bubble->row(), bubble->isMine()); });
    connect(bubble, &CommunityChatBubble::retryClicked, this, [this, bubble] { Q_EMIT retryClicked(bubble->row()); });
    connect(bubble, &CommunityChatBubble::quoteTapped, this, &CommunityChatMessageList::quoteTapped);
    // Stored so that bindRow can get from the wrapper to its bubble without a search. It is kept
    // as a QObject pointer, and bindRow has to cast from the same type.
    wrapper->setProperty("bubble", QVariant::fromValue(static_cast<QObject *>(bubble)));
    return wrapper;
}

QWidget *CommunityChatMessageList::createLoadMoreRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("loadMoreRow"));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    auto *text = new QLabel(QStringLiteral("查看更早的消息"));
    text->setObjectName(QStringLiteral("loadMoreText"));
    text->setCursor(Qt::PointingHandCursor);
    QFont font = text->font();
    font.setPixelSize(13);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, AppColors::accent());
    text->setPalette(palette);
    auto *spinner = new ProgressRing(nullptr, 18, 2);
    spinner->setObjectName(QStringLiteral("loadMoreSpinner"));
    layout->addWidget(text, 0, Qt::AlignCenter);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    // QLabel has no clicked signal, so clicks on the text are caught in eventFilter.
    text->installEventFilter(this);
    return row;
}

void CommunityChatMessageList::bindRow(QWidget *row, int index)
{
    if (kindOf(index) == loadMoreKind) {
        // The text and the spinner take turns. Both are found by the object names given in
        // createLoadMoreRow, and a name changed only there would make findChild return null here.
        row->findChild<QLabel *>(QStringLiteral("loadMoreText"))->setVisible(!_state.isLoadingMore);
        row->findChild<ProgressRing *>(QStringLiteral("loadMoreSpinner"))->setVisible(_state.isLoadingMore);
        return;
    }
    const QJsonObject &message = rowAt(index);
    // The unchecked casts rely on the list handing back a row that createRow made for the same
    // kind.
    auto *wrapper = static_cast<MessageHighlightWrapper *>(row);
    auto *bubble = static_cast<CommunityChatBubble *>(wrapper->property("bubble").value<QObject *>());
    const QJsonValue sender = message.value(QLatin1String("sender_id"));
    // Only a number is compared with the user's id: text never counts as one's own.
    const bool isMine = _myId && sender.isDouble() && CommunityChatRows::parseInt(sender) == _myId;
    bubble->setRow(message, isMine);
    const std::optional<qint64> id = CommunityChatRows::messageId(message);
    // Read before setHighlight, which may end the flash; afterwards it could not be told that one
    // was cut off.
    const bool flashed = wrapper->isFlashing();
    // The test for an id is needed because two empty optionals compare equal: without it, a
    // message with no id would light up whenever no highlight is set.
    const bool highlighted = id && id == _state.highlightedMessageId;
    wrapper->setHighlight(highlighted);
    // A row bound to another message before its flash ran out would otherwise
    // leave the highlight set, and the message would flash again when next shown.
    if (flashed && !highlighted)
        _cutShortHighlight->flashLeft();
}

bool CommunityChatMessageList::eventFilter(QObject *watched, QEvent *event)
{
    // The label is recognised by name because no pointer to it is kept. It is hidden while a page
    // loads, so it takes no clicks then.
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("loadMoreText")
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Q_EMIT loadMoreClicked();
        return true;
    }
    return QStackedWidget::eventFilter(watched, event);
}

void CommunityChatMessageList::applyColours()
{
    for (QLabel *label : _empty->findChildren<QLabel *>()) {
        // Only the title gets the primary colour; the icon and the subtitle share the fainter one.
        const QColor colour =
            label->objectName() == QLatin1String("emptyTitle") ? AppColors::textPrimary() : AppColors::textTertiary();
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    }
    _skeleton->update();
}
