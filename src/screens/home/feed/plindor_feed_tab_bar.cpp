/*
 * Draws a row of track labels with a pill under the selected one and turns clicks into track
 * reports. setSelected() records the old and new track, restyles the labels and starts _growth;
 * each animation step repaints, and paintEvent() asks indicatorWidthOf() for the widths. A click
 * only calls _onTap, so the look stays the same until setSelected() is called.
 */
#include "screens/home/feed/plindor_feed_tab_bar.h"

#include "config/theme_palette.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int indicatorHeight = 4;
constexpr int indicatorBottom = 6;

} // namespace

PlindorFeedTabBar::PlindorFeedTabBar(QList<FeedTrack> tracks, FeedTrack selected,
                                     std::function<void(const FeedTrack &)> onTap, QWidget *parent)
    : QWidget(parent), _tracks(std::move(tracks)), _selected(std::move(selected)), _onTap(std::move(onTap)),
      _growth(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("feedTrackBar"));
    setFixedHeight(barHeight);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    // Keeps the labels clear of the pill: of the bar's 48 they get the top 38, and the pill takes
    // the next 4.
    row->setContentsMargins(0, 0, 0, indicatorBottom + indicatorHeight);
    row->setSpacing(0);
    for (const FeedTrack &track : std::as_const(_tracks)) {
        auto *label = new QLabel(track.label, this);
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Equal stretch lines the labels up with the equal shares that painting and clicking
        // compute.
        row->addWidget(label, 1);
        _labels.append(label);
    }
    _growth->setDuration(180);
    _growth->setEasingCurve(QEasingCurve::OutCubic);
    _growth->setStartValue(0.0);
    _growth->setEndValue(1.0);
    connect(_growth, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    followTheme(this, [this] { applyStyle(); });
}

void PlindorFeedTabBar::setSelected(const FeedTrack &track)
{
    if (track == _selected)
        return;
    // Must be read before _selected changes. A track missing from the list gives -1, which matches
    // no index, so no pill shrinks.
    _previous = int(_tracks.indexOf(_selected));
    _selected = track;
    applyStyle();
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    _growth->stop();
    _growth->start();
}

int PlindorFeedTabBar::indicatorWidthOf(int index) const
{
    // An animation at rest counts as fully grown. At 0.25 the selected pill is 7 wide and the
    // previous one 21.
    const double grown = _growth->state() == QAbstractAnimation::Running ? _growth->currentValue().toDouble() : 1.0;
    if (_tracks.at(index) == _selected)
        return qRound(indicatorWidth * grown);
    if (index == _previous)
        return qRound(indicatorWidth * (1.0 - grown));
    return 0;
}

void PlindorFeedTabBar::applyStyle()
{
    for (int i = 0; i < _labels.size(); ++i) {
        const bool selected = _tracks.at(i) == _selected;
        QFont font = _labels.at(i)->font();
        font.setPixelSize(15);
        font.setWeight(selected ? QFont::ExtraBold : QFont::DemiBold);
        _labels.at(i)->setFont(font);
        QPalette palette = _labels.at(i)->palette();
        palette.setColor(QPalette::WindowText, selected ? AppColors::textPrimary() : AppColors::textSecondary());
        _labels.at(i)->setPalette(palette);
    }
    update();
}

void PlindorFeedTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::borderDivider());
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::accent());
    const double share = double(width()) / qMax(1, int(_tracks.size()));
    for (int i = 0; i < _tracks.size(); ++i) {
        const int shown = indicatorWidthOf(i);
        if (shown <= 0)
            continue;
        // At width 320 with two tracks a share is 160, so the full pill of track 1 starts at 160 +
        // 66 = 226.
        const QRectF pill(share * i + (share - shown) / 2.0, height() - indicatorBottom - indicatorHeight, shown,
                          indicatorHeight);
        painter.drawRoundedRect(pill, indicatorHeight / 2.0, indicatorHeight / 2.0);
    }
}

void PlindorFeedTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the bar drops the click. An empty list must leave here, as the upper bound
    // below would be -1.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || _tracks.isEmpty()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // With two tracks, x = 200 of 320 gives 1.25, cut to index 1.
    const int index =
        qBound(0, int(event->position().x() * _tracks.size() / qMax(1, width())), int(_tracks.size()) - 1);
    if (_onTap)
        _onTap(_tracks.at(index));
}
