#pragma once

#include "widgets/states/skeleton_list.h"

// Four placeholder comments shown while a comment tree's first page loads:
// a circle beside three bars each.
class CommentSkeleton : public SkeletonList {
    Q_OBJECT
public:
    explicit CommentSkeleton(QWidget *parent = nullptr);
};
