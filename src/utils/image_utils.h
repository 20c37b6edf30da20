#pragma once

#include "models/user.h"

#include <QColor>
#include <QString>

#include <limits>
#include <optional>

class QWidget;

// Turns the server's media references into URLs and builds the small image
// views almost every screen shows: a user's avatar, a post or cover picture
// and a round remote picture. A reference is a full http(s) URL or a path in
// the server's storage; local files, scripts and inline data are never
// loaded. Views come from the shared image cache and are owned by the caller.
class ImageUtils {
public:
    ImageUtils() = delete;

    static constexpr double fill = std::numeric_limits<double>::infinity();

    // The API base URL setting without a trailing "/api" path segment, its
    // query and its trailing slashes ("https://api.karvo.app/api/" gives
    // "https://api.karvo.app"); storage paths are appended to it.
    static QString serverOrigin();
    // The reference as an absolute URL, or the empty text when nothing may be loaded.
    static QString resolveUrl(const std::optional<QString> &reference);
    // The URL with "t=" and the stamp appended as a query parameter (used by
    // the avatar so that a changed picture is fetched again).
    static QString _cacheBustUrl(const QString &url, std::optional<qint64> stamp);
    // The side an avatar of `radius` is decoded at: four times the radius, 64 to 512.
    static int avatarDecodeSide(double radius);

    // A round avatar of `radius`: the user's picture (a spinner while it loads,
    // blue initials on grey when it fails), or white initials on blue without one.
    static QWidget *buildAvatar(const std::optional<User> &user, double radius, QWidget *parent = nullptr);
    // A post or cover picture filling a box of the given size (`fill`: as
    // much as the layout gives); an empty reference gives an empty box of no size.
    static QWidget *buildPostImage(const std::optional<QString> &reference, double height = fill, double width = fill,
                                   QWidget *parent = nullptr);
    // A round picture of radius 24 of an already resolved URL on `background`;
    // the `fallback` view (owned by the result) stands in when it fails.
    static QWidget *buildCircularRemoteImage(const QString &resolvedUrl, const QColor &background, QWidget *fallback,
                                             QWidget *parent = nullptr);
};
