/*
 * Shows a comment tree as rows of a lazy list and turns the user's actions into calls on the
 * notifier. bindToContainer subscribes to the state once a provider container is found; each new
 * state goes to render, which stores it, sets up the input bar and lets applyRows tell the list
 * what changed. Rows reads _state, _mode and _header directly, so these must be current before the
 * list is notified. Coroutines that touch the section after a wait hold it by QPointer, and they
 * report failures in a snack bar.
 */
#include "widgets/comments/comment_section.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/back_navigation.h"
#include "platform/ui/lists/lazy_list_adapter.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "providers/auth/auth_provider.h"
#include "providers/comments/comment_notifier.h"
#include "providers/composer/typed_drafts.h"
#include "widgets/chat/emoji_picker.h"
#include "widgets/comments/auto_load_more.h"
#include "widgets/comments/comment_input_bar.h"
#include "widgets/comments/comment_skeleton.h"
#include "widgets/comments/comment_thread_row.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor failureRed = QColor::fromRgba(0xFFE53935);
constexpr int placeholderHeight = 220;
constexpr int endGap = 16;

enum RowKind { headerKind, threadKind, footerKind, skeletonKind, emptyKind, errorKind };

// An icon above a line of text, centred in a row of fixed height; `extra` (if any) below them.
// The list makes a notice row once and shows it again whenever it is needed,
// perhaps in another look: its colour is picked again at every change of it.
QWidget *notice(const QString &asset, int iconSide, const QString &text, const std::function<QColor()> &colour,
                int pixelSize, QWidget *extra = nullptr)
{
    auto *box = new QWidget;
    box->setFixedHeight(placeholderHeight);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new SvgIconView(asset, QSize(iconSide, iconSide), colour), 0, Qt::AlignHCenter);
    auto *label = new PlainLabel(text);
    // bindRow finds the label by this name to fill in the error text.
    label->setObjectName(QStringLiteral("commentNotice"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    setFontStyle(label, pixelSize);
    setTextColor(label, colour);
    column->addWidget(label);
    if (extra)
        column->addWidget(extra, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

bool sameFace(const std::optional<User> &a, const std::optional<User> &b)
{
    // Two missing users are alike. The first test fails when just one is missing, so *b is read
    // only when both are there.
    return a.has_value() == b.has_value() && (!a || a->hasSameFace(*b));
}

bool sameLook(const Comment &a, const Comment &b)
{
    // A row is bound again when one of these differs, so a field newly shown by the row must be
    // added here, or its change would go unseen.
    return a.id == b.id && a.content == b.content && a.likeCount == b.likeCount && a.isLiked == b.isLiked
           && a.replyCount == b.replyCount && a.userId == b.userId && sameFace(a.user, b.user)
           && sameFace(a.replyToUser, b.replyToUser);
}

bool sameFlags(qint64 id, const CommentState &a, const CommentState &b)
{
    // This flag lives in the state and not in the comment, so sameLook cannot see it.
    return a.likingIds.contains(id) == b.likingIds.contains(id);
}

// Whether a thread row bound to `before` in `was` would show the same as one bound to `after` in `is`.
bool threadLooksSame(const Comment &before, const Comment &after, const CommentState &was, const CommentState &is)
{
    if (!sameLook(before, after) || !sameFlags(after.id, was, is) || before.repliesHasMore != after.repliesHasMore
        || before.replies.size() != after.replies.size()
        || was.expandedReplies.contains(after.id) != is.expandedReplies.contains(after.id)
        || was.loadingRepliesIds.contains(after.id) != is.loadingRepliesIds.contains(after.id))
        return false;
    for (std::size_t i = 0; i < after.replies.size(); ++i) {
        if (!sameLook(before.replies[i], after.replies[i]) || !sameFlags(after.replies[i].id, was, is))
            return false;
    }
    return true;
}

// The last row: the indicator that asks for the next page, or a small gap once there is none.
class FooterRow : public QWidget {
public:
    FooterRow() : loader(new AutoLoadMore(this))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 8);
        column->addWidget(loader);
    }

    void bind(const CommentState &state)
    {
        loader->setVisible(state.hasMore);
        // Once a load ends this turns false, which arms the loader for its next request.
        loader->setLoading(state.hasMore && state.isLoading);
        // 44 pixels with the loader (36 + 8), else 16.
        setFixedHeight(state.hasMore ? loader->height() + 8 : endGap);
    }

    AutoLoadMore *loader;
};

} // namespace

// The list's rows: the host's header, then either the comment threads and
// the footer or one placeholder (skeleton, empty or error).
class CommentSection::Rows : public LazyListAdapter {
public:
    explicit Rows(CommentSection &section) : _section(section) {}

    // The shift between a thread's place in the state and its row in the list; an index that
    // crosses over has to add it or take it off.
    int headerRows() const { return _section._header ? 1 : 0; }
    int threadCount() const { return _section._mode == Mode::comments ? int(_section._state.comments.size()) : 0; }

    // With a header and three threads this is 1 + 3 + 1 = 5: row 0 is the header, 1 to 3 the
    // threads and 4 the footer. In the other modes one placeholder follows the header.
    int count() const override { return headerRows() + (_section._mode == Mode::comments ? threadCount() + 1 : 1); }

    int kindOf(int index) const override
    {
        if (index < headerRows())
            return headerKind;
        switch (_section._mode) {
        case Mode::skeleton:
            return skeletonKind;
        case Mode::empty:
            return emptyKind;
        case Mode::error:
            return errorKind;
        case Mode::comments:
            break;
        }
        return index - headerRows() < threadCount() ? threadKind : footerKind;
    }

    QWidget *createRow(int kind) override
    {
        switch (kind) {
        case headerKind:
            return _section._header;
        case skeletonKind:
            return new CommentSkeleton;
        case emptyKind:
            return notice(QStringLiteral("assets/icons/chat_bubble_outline.svg"), 48,
                          QStringLiteral("还没有评论，来说两句吧"), &AppColors::textSecondary, 14);
        case errorKind: {
            auto *retry = new TextButton(QStringLiteral("重试"));
            retry->setObjectName(QStringLiteral("commentRetry"));
            retry->setTextStyle(14, QFont::DemiBold);
            QObject::connect(retry, &QAbstractButton::clicked, &_section,
                             [section = &_section] { section->startRefresh(); });
            // Remembered so that bindRow can tell this row from the other notices. The text stays
            // empty until then, as the message comes from the state.
            return _errorRow = notice(
                       QStringLiteral("assets/icons/error_outline.svg"), 40, QString(), [] { return failureRed; }, 14,
                       retry);
        }
        case footerKind: {
            auto *footer = new FooterRow;
            QObject::connect(footer->loader, &AutoLoadMore::loadMoreRequested, &_section,
                             [section = &_section] { section->onFooterSeen(); });
            return footer;
        }
        default:
            return new CommentThreadRow(threadActions());
        }
    }

    void bindRow(QWidget *row, int index) override
    {
        const CommentState &state = _section._state;
        // The widget's type tells how to bind it; skeleton and empty rows match none of these and
        // are left as they are.
        if (auto *thread = dynamic_cast<CommentThreadRow *>(row)) {
            thread->bind(state.comments.at(std::size_t(index - headerRows())), state, _section.signedInUserId());
        } else if (auto *footer = dynamic_cast<FooterRow *>(row)) {
            footer->bind(state);
        } else if (row == _errorRow) {
            row->findChild<QLabel *>(QStringLiteral("commentNotice"))->setText(state.error.value_or(QString()));
        }
    }

private:
    // The actions hold the section, not its notifier, and look that up when they run, because it
    // stays null until a container is bound.
    CommentThreadRow::Actions threadActions() const
    {
        CommentSection *section = &_section;
        CommentThreadRow::Actions actions;
        actions.reply = [section](QString parentId, QString name, std::optional<qint64> userId) {
            if (!section->_notifier)
                return;
            section->_notifier->startReply(std::move(parentId), std::move(name), userId);
            // The reply is typed next.
            section->_inputBar->field()->setFocus(Qt::OtherFocusReason);
        };
        actions.like = [section](qint64 id) {
            startDetached(section->_toggleLike(id), QStringLiteral("comment like"));
        };
        actions.remove = [section](qint64 id) {
            startDetached(section->_confirmDelete(id), QStringLiteral("comment delete"));
        };
        actions.toggleReplies = [section](qint64 id) {
            if (section->_notifier)
                startDetached(section->_notifier->toggleExpandReplies(id), QStringLiteral("comment thread"));
        };
        actions.loadMoreReplies = [section](qint64 id) {
            if (section->_notifier)
                startDetached(section->_notifier->loadMoreReplies(id), QStringLiteral("comment thread page"));
        };
        actions.openProfile = [section](const User &user) { section->openProfile(user); };
        return actions;
    }

    CommentSection &_section;
    QWidget *_errorRow = nullptr;
};

CommentSection::CommentSection(QString targetType, qint64 targetId, QWidget *parent)
    : QWidget(parent), _sectionKey{std::move(targetType), targetId}, _list(new LazyListView),
      _rows(std::make_unique<Rows>(*this)), _inputBar(new CommentInputBar)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _list->setEstimatedRowHeight(90);
    _list->setAdapter(_rows.get());
    column->addWidget(_list, 1);
    column->addWidget(_inputBar);
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkAutoLoaders(); });
    connect(_inputBar, &CommentInputBar::sendRequested, this,
            [this](const QString &text) { startDetached(_submitWithText(text), QStringLiteral("comment send")); });
    connect(_inputBar, &CommentInputBar::emojiRequested, this, &CommentSection::_showEmojiPicker);
    // Shared by the strip's close button and the back navigation. Neither hides the strip: that
    // follows when render gets a state without a name to reply to.
    const auto cancelReply = [this] {
        if (_notifier)
            _notifier->cancelReply();
    };
    connect(_inputBar, &CommentInputBar::cancelReplyRequested, this, cancelReply);
    BackNavigation::setClosablePanel(_inputBar->replyStrip(), cancelReply);
    if (parent)
        bindToContainer(ProviderContainer::of(parent));
}

CommentSection::~CommentSection()
{
    // The list goes with this widget's children; it must not reach the rows after them.
    _list->setAdapter(nullptr);
    // Covers a header the list never asked for as a row, which might not go with the list's
    // children.
    if (_header)
        _header->deleteLater();
}

void CommentSection::setHeader(QWidget *header)
{
    if (_header)
        _header->removeEventFilter(this);
    _header = header;
    if (_header)
        _header->installEventFilter(this);
    _list->reset();
}

void CommentSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Tried at each show until a container is found, and not again after that.
    if (!_container)
        bindToContainer(ProviderContainer::of(this));
}

void CommentSection::bindToContainer(ProviderContainer *container)
{
    if (!container || _container)
        return;
    // Set ahead of the try, so a state that cannot be built is tried once and not at every later
    // show.
    _container = container;
    try {
        // Whose comments offer "删除" follows the session.
        _authSubscription =
            container->listen(authProvider, [this](const AuthState &) { _list->notifyChanged(0, _rows->count()); });
        _notifier = &container->readNotifier(commentProvider(_sectionKey));
        keepTypedText(*container);
        // A tree shown earlier in the run is shown as kept, then brought up to date.
        const bool shownBefore = !_notifier->state().isLoading;
        _treeSubscription = container->listen(
            commentProvider(_sectionKey), [this](const CommentState &state) { render(state); }, true);
        if (shownBefore)
            startRefresh();
    } catch (const std::exception &error) {
        // Reached from a show event: a state that cannot be built leaves the skeleton, never a crash.
        logLine(QStringLiteral("CommentSection"),
                QStringLiteral("no comment state: ") + QString::fromUtf8(error.what()));
    }
}

// What was typed for these comments and not sent comes back when they show again, and is kept
// again at every change.
void CommentSection::keepTypedText(ProviderContainer &container)
{
    // The connection below holds this shared pointer, so the drafts live at least as long as it
    // does.
    const std::shared_ptr<TypedDrafts> drafts = container.read(typedDraftsProvider);
    const QString key = QStringLiteral("comments:%1:%2").arg(_sectionKey.targetType).arg(_sectionKey.targetId);
    if (const std::optional<TypedDrafts::Draft> draft = drafts->find(key))
        _inputBar->setText(draft->text);
    // Connected after the draft is put back, so restoring it does not store it again. Sending
    // empties the field and so overwrites the draft with empty text; a failed send puts both back.
    connect(_inputBar->field(), &QPlainTextEdit::textChanged, this,
            [this, drafts, key] { drafts->keep(key, {_inputBar->field()->toPlainText()}); });
}

std::optional<qint64> CommentSection::signedInUserId() const
{
    if (!_container)
        return std::nullopt;
    const AuthState auth = _container->read(authProvider);
    if (!auth.user)
        return std::nullopt;
    return auth.user->id;
}

CommentSection::Mode CommentSection::modeOf(const CommentState &state)
{
    // Comments already there win over a failure or a running load, so a refresh that fails does
    // not take them off the screen.
    if (!state.comments.empty())
        return Mode::comments;
    if (state.loadFailed)
        return Mode::error;
    return state.isLoading ? Mode::skeleton : Mode::empty;
}

void CommentSection::render(const CommentState &state)
{
    // applyRows needs both states to compare them, and the rows read _state, so the new one is in
    // place before the list is told.
    const CommentState previous = std::exchange(_state, state);
    const Mode mode = modeOf(state);
    // Only a tree that could not be loaded hides the input bar: a failed send,
    // like or deletion is reported and leaves the section as it was.
    _inputBar->setVisible(mode != Mode::error);
    _inputBar->setReplyingTo(state.replyingToName);
    _inputBar->setSending(state.isSending);
    applyRows(mode, previous);
    // Left to the next turn of the event loop, when the list has had a chance to place the changed
    // rows. With this as context, the call is dropped if the section is destroyed first.
    QTimer::singleShot(0, this, [this] { checkAutoLoaders(); });
}

// Tells the list which rows changed: threads added or removed in one run
// (new comments on top, a page at the end, a deleted or blocked comment)
// move the rows around them, and a kept thread that looks different is
// bound again in place. Rows that did not change keep their measured
// heights, so the part of the list being read stays where it is.
void CommentSection::applyRows(Mode mode, const CommentState &previous)
{
    const Mode before = std::exchange(_mode, mode);
    // Placeholders are not compared: when either side is one, the list asks for its rows anew.
    if (mode != Mode::comments || before != Mode::comments) {
        _list->reset();
        return;
    }
    const std::vector<Comment> &old = previous.comments;
    const std::vector<Comment> &now = _state.comments;
    std::size_t head = 0;
    // Counts the threads at the start that kept their place, by id alone; changed looks are dealt
    // with further down.
    while (head < old.size() && head < now.size() && old[head].id == now[head].id)
        ++head;
    std::size_t tail = 0;
    // Counts those kept at the end, without reaching into the ones counted by head, or a thread
    // would be told twice. From ids 5 4 3 to 6 5 4 3: head 0, tail 3, removed 0, inserted 1. From
    // 5 4 3 to 5 3: head 1, tail 1, removed 1, inserted 0.
    while (tail < old.size() - head && tail < now.size() - head
           && old[old.size() - 1 - tail].id == now[now.size() - 1 - tail].id)
        ++tail;
    const int first = _rows->headerRows() + int(head);
    // Whatever lies between head and tail is one run. Two changes far apart make it span the
    // unchanged threads between them, which are then removed and inserted again.
    const int removed = int(old.size() - head - tail);
    const int inserted = int(now.size() - head - tail);
    // The removal goes first and both use the same row: once the old run is gone, the new one
    // starts where it began.
    _list->notifyRemoved(first, removed);
    _list->notifyInserted(first, inserted);
    // The comparison uses the old and new places, but the row told to the list is the new one,
    // since the list has already moved its rows.
    const auto rebindChanged = [&](std::size_t oldIndex, std::size_t newIndex) {
        if (!threadLooksSame(old[oldIndex], now[newIndex], previous, _state))
            _list->notifyChanged(_rows->headerRows() + int(newIndex));
    };
    for (std::size_t i = 0; i < head; ++i)
        rebindChanged(i, i);
    for (std::size_t i = 0; i < tail; ++i)
        rebindChanged(old.size() - 1 - i, now.size() - 1 - i);
    _list->notifyChanged(_rows->headerRows() + int(now.size())); // the footer
}

void CommentSection::checkAutoLoaders()
{
    // Looks at rows that have a widget at the moment, and at loaders anywhere inside them, the
    // footer's among them.
    for (int index : _list->liveIndexes()) {
        QWidget *row = _list->rowWidget(index);
        for (AutoLoadMore *loader : row->findChildren<AutoLoadMore *>())
            loader->checkVisibility();
    }
}

void CommentSection::onFooterSeen()
{
    // Only a list that was shown as idle with more to come asks for the next page.
    if (_notifier && !_state.isLoading && _state.hasMore)
        startDetached(_notifier->loadMore(), QStringLiteral("comment page"));
}

CommentThreadRow *CommentSection::threadRow(qint64 commentId) const
{
    // A thread scrolled far out of view may have no live row, so null does not mean the comment is
    // gone.
    for (int index : _list->liveIndexes()) {
        auto *row = dynamic_cast<CommentThreadRow *>(_list->rowWidget(index));
        if (row && row->commentId() == commentId)
            return row;
    }
    return nullptr;
}

AutoLoadMore *CommentSection::footerLoader() const
{
    if (_mode != Mode::comments || !_state.hasMore)
        return nullptr;
    auto *footer = dynamic_cast<FooterRow *>(_list->rowWidget(_rows->count() - 1));
    return footer ? footer->loader : nullptr;
}

QString CommentSection::placeholderKind() const
{
    switch (_mode) {
    case Mode::skeleton:
        return QStringLiteral("skeleton");
    case Mode::empty:
        return QStringLiteral("empty");
    case Mode::error:
        return QStringLiteral("error");
    case Mode::comments:
        break;
    }
    return QString();
}

QCoro::Task<> CommentSection::_submitWithText(QString text)
{
    const QString trimmed = text.trimmed();
    // The bar emits blank text and repeated Enter presses too; both end here.
    if (trimmed.isEmpty() || !_notifier || _state.isSending)
        co_return;
    // Emptied before the wait so the text goes at once; what may have to come back is in trimmed,
    // inside the coroutine's frame.
    _inputBar->setText(QString());
    _inputBar->field()->clearFocus();
    QPointer<CommentSection> self(this);
    QCoro::Task<std::optional<QString>> sending = _notifier->submitComment(trimmed);
    const std::optional<QString> failure = co_await std::move(sending);
    // self comes first: after the wait the section may be gone, and then none of its members may
    // be touched. No failure text means the comment was sent.
    if (!self || !failure)
        co_return;
    _inputBar->setText(trimmed);
    // The text is back for another try, and so is the caret.
    _inputBar->field()->setFocus(Qt::OtherFocusReason);
    showFailure(*failure);
}

QCoro::Task<bool> CommentSection::refresh()
{
    if (!_notifier)
        co_return false;
    QCoro::Task<bool> refreshing = _notifier->refresh();
    co_return co_await std::move(refreshing);
}

void CommentSection::startRefresh()
{
    // startDetached is given a task without a result, so this one is wrapped to drop its bool. The
    // task is a parameter and not a capture, because a coroutine keeps its parameters in its own
    // frame while captures die with the temporary lambda.
    startDetached([](QCoro::Task<bool> refreshing) -> QCoro::Task<> { co_await std::move(refreshing); }(refresh()),
                  QStringLiteral("comment refresh"));
}

QCoro::Task<> CommentSection::_toggleLike(qint64 commentId)
{
    if (!_notifier)
        co_return;
    QPointer<CommentSection> self(this);
    QCoro::Task<std::optional<QString>> liking = _notifier->toggleLike(commentId);
    const std::optional<QString> failure = co_await std::move(liking);
    if (self && failure)
        showFailure(*failure);
}

QCoro::Task<> CommentSection::_confirmDelete(qint64 commentId)
{
    // Two waits follow, the dialog and the deletion, and the section can go during either, so self
    // is checked after both.
    QPointer<CommentSection> self(this);
    QCoro::Task<bool> asking = ConfirmDialog::ask(this, {.title = QStringLiteral("删除评论"),
                                                         .message = QStringLiteral("确定要删除这条评论吗？"),
                                                         .confirmText = QStringLiteral("删除"),
                                                         .cancelText = QStringLiteral("取消"),
                                                         .destructive = true});
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !_notifier)
        co_return;
    QCoro::Task<bool> deleting = _notifier->deleteComment(commentId);
    const bool deleted = co_await std::move(deleting);
    // The row itself goes when a state without the comment is rendered.
    if (self && !deleted)
        showFailure(QStringLiteral("删除失败"));
}

void CommentSection::_showEmojiPicker()
{
    auto *picker = new EmojiPicker;
    connect(picker, &EmojiPicker::emojiChosen, this, [this, picker](const QString &emoji) {
        _inputBar->insertEmoji(emoji);
        // Looked up at the moment of choice, as the picker is not in a sheet until open() below.
        if (BottomSheet *sheet = BottomSheet::of(picker))
            sheet->dismiss();
    });
    BottomSheetOptions options;
    options.maxHeightFraction = 0.42;
    options.background = &AppColors::surface;
    startDetached([](QCoro::Task<QVariant> opening) -> QCoro::Task<> { co_await std::move(opening); }(
                                                        BottomSheet::open(this, picker, options)),
                  QStringLiteral("emoji picker"));
}

void CommentSection::openProfile(const User &user)
{
    // Without a navigator above the section the click does nothing. For a user with id 42 the
    // route is /profile/42, and the user goes along as its argument.
    if (Navigator *navigator = Navigator::of(this))
        startDetached(
            [](QCoro::Task<QVariant> pushing) -> QCoro::Task<> {
                co_await std::move(pushing);
            }(navigator->pushNamed(QStringLiteral("/profile/") + QString::number(user.id), QVariant::fromValue(user))),
            QStringLiteral("comment author"));
}

void CommentSection::showFailure(const QString &text)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, failureRed});
}

bool CommentSection::eventFilter(QObject *watched, QEvent *event)
{
    // The header grew or shrank (a picture arrived): its row is measured again.
    if (watched == _header && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] {
            // The filter runs before the header handles the event, hence the wait for one turn of
            // the loop; the header may have been taken away by then.
            if (_header)
                _list->notifyChanged(0);
        });
    return QWidget::eventFilter(watched, event);
}
