#pragma once

#include "models/post.h"
#include "widgets/post/post_card_services.h"

#include <QList>
#include <QString>

#include <functional>

#include <qcorotask.h>

class QWidget;

// The more-menu of one post in a list (report, block, and edit and delete on
// the signed-in user's own posts) and the statistics sheet, run on behalf of a
// host view: the post card and every row of a quote thread. Each step runs
// to its end, and stops silently as soon as the host is gone after an await.
class PostMenuFlow {
public:
    struct ReportOption {
        QString reason; // the key sent to the server
        QString label;
    };
    static const QList<ReportOption> &reportOptions();

    static QCoro::Task<> showPostActions(QWidget *host, Post post, PostCardServices services,
                                         std::function<void()> onDeleted);
    static QCoro::Task<> showReportDialog(QWidget *host, Post post, PostCardServices services);
    static QCoro::Task<> showBlockConfirmDialog(QWidget *host, Post post, PostCardServices services);
    // `onDeleted` runs after the server deleted the post, before the notice.
    static QCoro::Task<> showDeleteConfirmDialog(QWidget *host, Post post, PostCardServices services,
                                                 std::function<void()> onDeleted);
    // Asks the server for the post's figures; a missing like or comment figure is the post's own.
    static QCoro::Task<> showServerStats(QWidget *host, Post post, PostCardServices services);
    // The sheet with the three figures as given.
    static QCoro::Task<> showStatsSheet(QWidget *host, QString views, QString likes, QString comments);
};
