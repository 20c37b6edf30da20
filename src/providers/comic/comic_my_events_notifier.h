#pragma once

#include "providers/comic/comic_event_list_notifier.h"

// One list of the user's own events: those they published or those they
// follow. A refused first page leaves the server's message (or "加载失败") as
// the error, a failed one "网络错误，请稍后重试"; a refused further page ends
// paging until the next first-page load, a failed one lets the next scroll
// try again.
class ComicMyEventsNotifier : public ComicEventListNotifier {
    Q_OBJECT
public:
    enum class FetchMode { myEvents, myFollowed };

    explicit ComicMyEventsNotifier(FetchMode mode, QObject *parent = nullptr);

    FetchMode mode() const { return _mode; }
    QCoro::Task<> loadFirst() override;

protected:
    QCoro::Task<ApiResponse<ComicEventsPage>> fetchPage(int page) override;
    bool retriesRefusedPages() const override { return false; }

private:
    FetchMode _mode;
};
