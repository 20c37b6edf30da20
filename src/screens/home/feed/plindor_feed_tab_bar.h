#pragma once

#include "screens/home/feed/feed_track.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

// The feed tab's bar of timelines: each label takes an equal share of the
// width, the selected one bold above a short accent pill that grows in. A
// click reports the track; the owner decides what is selected.
class PlindorFeedTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 48;
    static constexpr int indicatorWidth = 28;

    PlindorFeedTabBar(QList<FeedTrack> tracks, FeedTrack selected, std::function<void(const FeedTrack &)> onTap,
                      QWidget *parent = nullptr);

    void setSelected(const FeedTrack &track);
    const FeedTrack &selected() const { return _selected; }
    // The label of track `index`, and its indicator's current width.
    QLabel *label(int index) const { return _labels.at(index); }
    int indicatorWidthOf(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QSize sizeHint() const override { return {320, barHeight}; }

private:
    void applyStyle();

    QList<FeedTrack> _tracks;
    FeedTrack _selected;
    std::function<void(const FeedTrack &)> _onTap;
    QList<QLabel *> _labels;
    QVariantAnimation *_growth; // 0 to 1: the selected pill's share of its full width
    int _previous = -1;         // the track whose pill shrinks while the new one grows
};
