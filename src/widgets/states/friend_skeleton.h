#pragma once

#include "widgets/states/skeleton_list.h"

// Eight placeholder people shown while a friend list loads.
class FriendSkeleton : public SkeletonList {
    Q_OBJECT
public:
    explicit FriendSkeleton(QWidget *parent = nullptr);
};
