/*
 * Builds a member list that loads itself: the constructor lays out a heading above a scrolling
 * column, draws the waiting state and starts the request. _load stores what arrives in _members,
 * clears _isLoading and calls render, which rebuilds the column from those two fields. A failure
 * ends in the same place with an empty list, so the spinner does not outlast the request.
 */
#include "screens/community/community_members_sheet.h"

#include "config/theme_palette.h"
#include "models/user_display_name.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/plain_label.h"
#include "screens/community/community_view_parts.h"
#include "services/api/api_response_reader.h"
#include "services/api/communities/community_api_service.h"

#include <QJsonObject>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace CommunityViewParts;

CommunityMembersSheet::CommunityMembersSheet(qint64 communityId, QWidget *parent)
    : QWidget(parent), _communityId(communityId), _heading(label(QString(), 18, &AppColors::textPrimary, true)),
      _rows(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _heading->setContentsMargins(16, 16, 16, 16);
    column->addWidget(_heading);
    auto *content = new QWidget;
    content->setLayout(_rows);
    _rows->setContentsMargins(0, 0, 0, 16);
    _rows->setSpacing(0);
    auto *scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(content);
    scroller->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the content's background filling on, so this has to come after
    // it.
    content->setAutoFillBackground(false);
    column->addWidget(scroller, 1);
    // _isLoading starts true, so this first pass puts up the spinner. The load starts last because
    // a QCoro task runs at once up to its first suspension and ends in render, which needs the
    // finished layout.
    render();
    startDetached(_load(), QStringLiteral("community members"));
}

QString CommunityMembersSheet::heading() const
{
    return _heading->text();
}

QCoro::Task<> CommunityMembersSheet::_load()
{
    QPointer<CommunityMembersSheet> self(this);
    try {
        auto request = CommunityApiService::instance().getMembers(_communityId, limit);
        const RawApiResponse answer = co_await std::move(request);
        if (self && answer.data && answer.data->isObject()) {
            const QJsonValue list = answer.data->toObject().value(QLatin1String("members"));
            if (list.isArray())
                _members = ApiResponseReader::recordsFrom<CommunityMember>(list);
        }
    } catch (...) {
    }
    // Checked again because an exception skips the test inside the try, and the sheet may be gone
    // by then too.
    if (!self)
        co_return;
    _isLoading = false;
    render();
}

void CommunityMembersSheet::render()
{
    // Counts the records held, so it reads 0 during loading and after a failure.
    _heading->setText(QStringLiteral("成员 (%1)").arg(_members.size()));
    // takeAt removes the item without deleting it or its widget, so both are deleted here. A
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (_isLoading) {
        _rows->addStretch();
        _rows->addWidget(new ProgressRing, 0, Qt::AlignCenter);
        _rows->addStretch();
        return;
    }
    for (const CommunityMember &member : std::as_const(_members)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("memberRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 8, 16, 8);
        line->setSpacing(12);
        auto *avatar = new AvatarView(20);
        // Without a user the name is empty too, and bindPicture then gets neither a picture nor
        // initials to show.
        bindPicture(avatar, member.user ? member.user->avatarUrl : std::nullopt,
                    member.user ? member.user->username : QString());
        line->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = label(shownUserName(member.user, QStringLiteral("用户")), 15, &AppColors::textPrimary);
        name->setObjectName(QStringLiteral("memberName"));
        texts->addWidget(name);
        auto *role = label(roleLabel(member.role), 12, &AppColors::textSecondary);
        role->setObjectName(QStringLiteral("memberRole"));
        texts->addWidget(role);
        line->addLayout(texts, 1);
        if (member.isOwner()) {
            auto *star = new SvgIconView(iconPath + QStringLiteral("star.svg"), {20, 20}, QColor(0xFF, 0xC1, 0x07));
            star->setObjectName(QStringLiteral("ownerStar"));
            line->addWidget(star);
        }
        _rows->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top.
    _rows->addStretch();
}
