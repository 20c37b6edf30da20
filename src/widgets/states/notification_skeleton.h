#pragma once

#include "widgets/states/skeleton_list.h"

// Five placeholder notifications shown while the notification list loads.
class NotificationSkeleton : public SkeletonList {
    Q_OBJECT
public:
    explicit NotificationSkeleton(QWidget *parent = nullptr);
};
