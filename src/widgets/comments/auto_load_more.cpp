/*
 * Decides when the end of a list has come into view and asks for more once per sighting.
 * checkVisibility measures, sets _triggered and emits. The owner answers with setLoading(true) and
 * later setLoading(false), and that fall from true to false clears _triggered; setLoading(false)
 * without a load before it does not.
 */
#include "widgets/comments/auto_load_more.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"

#include <QAbstractScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int spinnerSide = 20;
constexpr int gap = 8;
} // namespace

AutoLoadMore::AutoLoadMore(QWidget *parent) : QWidget(parent), _spinner(new ProgressRing(this, spinnerSide, 2))
{
    _spinner->setColor(AppColors::accent());
    _spinner->setFixedSize(spinnerSide, spinnerSide);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, gap, 0, gap);
    column->addWidget(_spinner, 0, Qt::AlignCenter);
    setFixedHeight(spinnerSide + 2 * gap);
    // Hidden but still laid out, so the row keeps its height.
    QSizePolicy keep = _spinner->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    _spinner->setSizePolicy(keep);
    _spinner->hide();
}

void AutoLoadMore::setLoading(bool loading)
{
    if (_loading && !loading)
        _triggered = false; // a load ended: the next sighting asks again
    _loading = loading;
    _spinner->setVisible(loading);
}

double AutoLoadMore::visibleFraction() const
{
    if (!isVisible() || height() <= 0 || width() <= 0)
        return 0.0;
    const QWidget *frame = window();
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *scroll = qobject_cast<QAbstractScrollArea *>(ancestor)) {
            frame = scroll->viewport();
            break;
        }
    }
    const QRect mine(mapTo(frame, QPoint(0, 0)), size());
    const QRect seen = mine.intersected(frame->rect());
    return seen.isEmpty() ? 0.0 : double(seen.height()) / double(height());
}

void AutoLoadMore::checkVisibility()
{
    // The widget is 20 + 2 * 8 = 36 pixels high: 18 in view is exactly half and does not ask, 19
    // does.
    if (_triggered || visibleFraction() <= 0.5)
        return;
    // Set before the signal, so a check made from inside a handler cannot ask twice.
    _triggered = true;
    Q_EMIT loadMoreRequested();
}
