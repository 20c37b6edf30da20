#pragma once

#include "platform/ui/lists/lazy_list_adapter.h"
#include "providers/comic/comic_event_list_notifier.h"
#include "widgets/comic/comic_event_card.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <qcorotask.h>

class ListPageBody;
class QAbstractButton;
class QVariantAnimation;

// Shows one paged event list as its notifier holds it: a spinner while the
// first page loads, the error with "重试", the empty view, or event cards
// with pull-to-refresh (F5) and a footer that spins while a further page
// loads. Coming within 200 pixels of the end asks for the next page. As
// configured, the footer says "— 已经到底了 —" once the server has no more,
// and a round button brings a list scrolled beyond 800 pixels back to the
// top. UI thread only; the notifier outlives the body.
class ComicEventListBody : public QWidget, private LazyListAdapter {
    Q_OBJECT
public:
    static constexpr int backToTopOffset = 800;

    struct Config {
        std::function<QWidget *()> emptyView;
        // The card's tap and follow actions and its badge, for the event at a position. Without
        // their own, a tap opens the event's page and a tap on a picture opens the viewer.
        std::function<ComicEventCard::Options(int index, const ComicEvent &event)> cardOptions;
        std::function<QCoro::Task<>()> refresh;
        bool endMarker = false;
        bool backToTop = false;
    };

    ComicEventListBody(ComicEventListNotifier &notifier, Config config, QWidget *parent = nullptr);
    ~ComicEventListBody() override;

    // "loading", "error", "empty" or "list".
    QString bodyKind() const;
    ListPageBody *body() const { return _body; }
    // "" while there is nothing below the cards, "loading" while a page loads, else the marker.
    QString footerText() const;
    QAbstractButton *backToTopButton() const { return _top; }
    // The live card at a position, else null.
    ComicEventCard *cardAt(int index) const;
    void scrollToTop();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum Kind { cardRow, footerRow };

    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

    void render();
    void placeTopButton();

    ComicEventListNotifier &_notifier;
    Config _config;
    ComicEventListState _shown;
    ListPageBody *_body;
    QAbstractButton *_top;
    QVariantAnimation *_topMotion;
    void _onScroll();
};
