#pragma once

#include <QList>
#include <QWidget>

#include <qcorotask.h>

class ComicEventListBody;
class ComicTimelineNotifier;
class DataLayer;
class QPushButton;
class QToolButton;

// "漫展时间线": convention events in the server's order, filtered by a row of
// city chips ("全部" for every city), ten a page, with pull-to-refresh (F5),
// further pages near the end, a button back to the top and follow buttons on
// the cards. The add button opens the publishing page; a published event
// brings the list back from the server. UI thread only.
class ComicTimelinePage : public QWidget {
    Q_OBJECT
public:
    explicit ComicTimelinePage(QWidget *parent = nullptr);
    ComicTimelinePage(DataLayer &dataLayer, QWidget *parent);
    ~ComicTimelinePage() override;

    ComicTimelineNotifier &notifier() const { return *_notifier; }
    ComicEventListBody *listBody() const { return _list; }
    const QList<QPushButton *> &cityChips() const { return _chips; }
    QToolButton *addButton() const { return _add; }

private:
    void applyColours();
    void selectCity(const QString &city);

    ComicTimelineNotifier *_notifier;
    QList<QPushButton *> _chips;
    QToolButton *_add;
    ComicEventListBody *_list;
    QCoro::Task<> _onRefresh();
    QCoro::Task<> _openUpload();
    friend class ComicTimelinePageTestAccess;
};
