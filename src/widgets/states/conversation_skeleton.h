#pragma once

#include "widgets/states/skeleton_list.h"

// Six placeholder conversations shown while the conversation list loads.
class ConversationSkeleton : public SkeletonList {
    Q_OBJECT
public:
    explicit ConversationSkeleton(QWidget *parent = nullptr);
};
