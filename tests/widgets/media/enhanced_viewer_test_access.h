#pragma once

#include "widgets/media/enhanced_media_viewer.h"

// Reaches the viewer's comments sheet and its mention lookup.
class EnhancedImageViewerScreenTestAccess {
public:
    static void openComments(EnhancedImageViewerScreen &viewer, const Post &post) { viewer._openComments(post); }
    static void navigateToProfileByUsername(EnhancedImageViewerScreen &viewer, const QString &userName)
    {
        viewer._navigateToProfileByUsername(userName);
    }
};
