#pragma once

#include <QString>

// Route names that screens build from an identifier.
class AppRoutes {
public:
    AppRoutes() = delete;

    static QString postDetailId(qint64 postId) { return QStringLiteral("/post/") + QString::number(postId); }
};
