/*
 * Builds the placeholder posts of a timeline: postRow stacks an avatar row, two text bars, a large
 * block and the bars of actionRow, and SkeletonList calls it once for each post.
 */
#include "widgets/states/feed_skeleton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QWidget *actionRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Equal stretches before, between and after spread the three bars evenly.
    for (int i = 0; i < 3; ++i) {
        layout->addStretch(1);
        layout->addWidget(SkeletonList::bar({60, 12}));
    }
    layout->addStretch(1);
    return row;
}

QWidget *postRow()
{
    auto *post = new QWidget;
    auto *layout = new QVBoxLayout(post);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);
    layout->addWidget(SkeletonList::avatarRow(44, {{100, 14}, {70, 12}}, 6, Qt::AlignVCenter));
    layout->addSpacing(10);
    // Width 0 fills the row, as a full line of text would; the 260 bar below is aligned left to
    // keep its width.
    layout->addWidget(SkeletonList::bar({0, 14}));
    layout->addSpacing(6);
    layout->addWidget(SkeletonList::bar({260, 14}), 0, Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addWidget(SkeletonList::bar({0, 200}, 12));
    layout->addSpacing(12);
    layout->addWidget(actionRow());
    return post;
}

} // namespace

// No bottom margin here, as postRow brings 10 of its own; posts are thus 22 apart.
FeedSkeleton::FeedSkeleton(QWidget *parent) : SkeletonList(4, QMargins(16, 12, 16, 0), postRow, parent) {}
