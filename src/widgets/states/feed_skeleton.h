#pragma once

#include "widgets/states/skeleton_list.h"

// Four placeholder posts shown while the first page of a timeline loads.
class FeedSkeleton : public SkeletonList {
    Q_OBJECT
public:
    explicit FeedSkeleton(QWidget *parent = nullptr);
};
