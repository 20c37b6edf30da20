/*
 * Loads one page of comments when the widget is built and shows it as plain labels. The
 * constructor puts a spinner into the list and calls load, which starts a detached coroutine; its
 * answer goes through commentsOf to showComments, which swaps the spinner for the entries. The
 * widget may be destroyed while the request runs, so the coroutine holds it by QPointer. A failed
 * request ends up as an empty list.
 */
#include "widgets/comment_section_stand_in.h"

#include "config/theme_palette.h"
#include "models/comment.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/text/plain_label.h"
#include "services/api/comment_service.h"

#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The comments of a page: the answer's "comments" list, or the answer itself when it is a list.
QJsonArray commentsOf(const RawApiResponse &answer)
{
    if (!answer.success || !answer.data)
        return {};
    if (answer.data->isArray())
        return answer.data->toArray();
    // A missing key or another kind of value turns into an empty array here, so the caller needs
    // no check of its own.
    return answer.data->toObject().value(QStringLiteral("comments")).toArray();
}

// The arguments are taken by value, as the coroutine's frame has to keep them past the first wait.
QCoro::Task<> loadInto(QPointer<CommentSectionStandIn> section, qint64 postId,
                       std::function<void(CommentSectionStandIn *, QJsonArray)> deliver)
{
    QCoro::Task<RawApiResponse> request = CommentService::instance().getComments(postId, 1);
    const RawApiResponse answer = co_await std::move(request);
    if (section)
        deliver(section, commentsOf(answer));
}

} // namespace

CommentSectionStandIn::CommentSectionStandIn(qint64 postId, std::function<void(int)> onCountLoaded, QWidget *parent)
    : QWidget(parent), _postId(postId), _onCountLoaded(std::move(onCountLoaded))
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    _list = new QVBoxLayout(content);
    _list->setContentsMargins(16, 8, 16, 16);
    _list->setSpacing(16);
    _list->addWidget(new ProgressRing(content, 24, 2), 0, Qt::AlignHCenter);
    _list->addStretch(1);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);
    load();
}

void CommentSectionStandIn::load()
{
    startDetached(
        loadInto(this, _postId, [](CommentSectionStandIn *self, QJsonArray comments) { self->showComments(comments); }),
        QStringLiteral("comment stand-in"));
}

void CommentSectionStandIn::showComments(const QJsonArray &comments)
{
    // takeAt hands over the layout item, but the item does not own its widget, so both are
    // deleted. The stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = _list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QJsonValue &value : comments) {
        try {
            const Comment comment = Comment::fromJson(value.toObject());
            const QString author =
                comment.user ? comment.user->displayName.value_or(comment.user->username) : QString();
            auto *name = new PlainLabel(author.isEmpty() ? QStringLiteral("用户") : author);
            setFontStyle(name, 13, QFont::DemiBold);
            setTextColor(name, AppColors::textSecondary());
            auto *text = new PlainLabel(comment.content);
            text->setWordWrap(true);
            setFontStyle(text, 14);
            setTextColor(text, AppColors::textPrimary());
            auto *entry = new QWidget;
            auto *lines = new QVBoxLayout(entry);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(2);
            lines->addWidget(name);
            lines->addWidget(text);
            _list->addWidget(entry);
            // Counted after fromJson has succeeded, so a comment that throws is missing from the
            // number reported too.
            ++_count;
        } catch (const std::exception &) {
            // A comment that cannot be read is left out.
        }
    }
    if (_count == 0)
        showText(QStringLiteral("暂无评论"));
    _list->addStretch(1);
    // Cleared before the callback runs, so a caller that asks back finds isLoading false and the
    // final count.
    _loading = false;
    if (_onCountLoaded)
        _onCountLoaded(_count);
}

void CommentSectionStandIn::showText(const QString &text)
{
    auto *label = new PlainLabel(text);
    setFontStyle(label, 14);
    setTextColor(label, AppColors::textSecondary());
    _list->addWidget(label, 0, Qt::AlignHCenter);
}
