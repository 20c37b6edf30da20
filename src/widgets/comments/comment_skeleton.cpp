/*
 * Builds one placeholder row by hand and passes that builder to SkeletonList along with the row
 * count of four and the outer margins.
 */
#include "widgets/comments/comment_skeleton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QWidget *commentRow()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(SkeletonList::bar({32, 32}, 16), 0, Qt::AlignTop);
    auto *bars = new QVBoxLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    bars->addWidget(SkeletonList::bar({120, 12}), 0, Qt::AlignLeft);
    bars->addSpacing(8);
    // The one bar added without an alignment, which leaves the layout free to stretch it across
    // the column.
    bars->addWidget(SkeletonList::bar({0, 12}));
    bars->addSpacing(6);
    bars->addWidget(SkeletonList::bar({80, 10}), 0, Qt::AlignLeft);
    line->addLayout(bars, 1);
    return row;
}

} // namespace

CommentSkeleton::CommentSkeleton(QWidget *parent) : SkeletonList(4, QMargins(16, 16, 16, 4), commentRow, parent) {}
