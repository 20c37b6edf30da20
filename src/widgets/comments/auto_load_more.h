#pragma once

#include <QWidget>

class ProgressRing;

// The end of a list that asks for more by itself: a small spinner while a
// load runs, else empty space of the same height. Each time it is checked
// (the list scrolled or changed) and more than half of it lies inside the
// scroll area around it, it asks once; it asks again only after a load has
// run and ended, and it is seen again.
class AutoLoadMore : public QWidget {
    Q_OBJECT
public:
    explicit AutoLoadMore(QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return _loading; }

    // Share of the indicator inside the viewport of the nearest scroll area
    // around it (or its window), 0 when hidden.
    double visibleFraction() const;
    // Asks for more when due.
    void checkVisibility();

Q_SIGNALS:
    void loadMoreRequested();

private:
    ProgressRing *_spinner;
    bool _triggered = false;
    bool _loading = false;
};
