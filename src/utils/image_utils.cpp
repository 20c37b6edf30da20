/*
 * Turns media references into URLs and builds the widgets that load them. buildAvatar and
 * buildPostImage resolve the reference themselves, while buildCircularRemoteImage takes its URL as
 * given, so its caller must have run it through resolveUrl, where unwanted schemes are refused. A
 * view is fully configured before it receives its URL, which passes through loadable as the last
 * step.
 */
#include "utils/image_utils.h"

#include "config/app_config.h"
#include "config/theme_palette.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/image_placeholders.h"
#include "platform/ui/images/network_image_view.h"

#include <QUrl>

#include <cmath>

namespace {

const QColor avatarLoadingGrey = QColor::fromRgba(0xFFE0E0E0);
const QColor spinnerGrey = QColor::fromRgba(0xFF9E9E9E);
const QColor brokenBoxGrey = QColor::fromRgba(0xFFEEEEEE);

constexpr std::chrono::milliseconds avatarFade{200};
constexpr std::chrono::milliseconds postImageFade{300};
constexpr int postImageDecodeWidth = 1080;
constexpr int circularRadius = 24;
// Four times the radius of 24, the same ratio avatarDecodeSide uses.
constexpr int circularDecodeSide = 96;

// A finite length becomes a fixed size; `fill` lets the layout decide.
void applyLength(QWidget *widget, double length, Qt::Orientation orientation)
{
    // `fill` is infinity, so the finite test tells a real length from it.
    const bool fixed = std::isfinite(length);
    QSizePolicy policy = widget->sizePolicy();
    if (orientation == Qt::Horizontal) {
        policy.setHorizontalPolicy(fixed ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        if (fixed)
            widget->setFixedWidth(qMax(0, qRound(length)));
    } else {
        policy.setVerticalPolicy(fixed ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        if (fixed)
            widget->setFixedHeight(qMax(0, qRound(length)));
    }
    // sizePolicy() gave a copy, so the change takes effect only when it is set back.
    widget->setSizePolicy(policy);
}

// An empty result still goes to the image layer, which refuses it, so the
// view ends in its failure state instead of waiting as an empty view.
QUrl loadable(const QString &resolved)
{
    return QUrl(resolved.isEmpty() ? QStringLiteral("about:blank") : resolved);
}

} // namespace

QString ImageUtils::serverOrigin()
{
    // Only a last "/api" segment of the path comes off: a host such as
    // api.karvo.app and paths such as "/apiary" or "/api/v2" stay as they are.
    const QUrl base(AppConfig::apiBaseUrl());
    QString path = base.path();
    // Trailing slashes go first, or "/api/" would not end in "/api". "/v1/api//" becomes "/v1/api"
    // and then "/v1".
    while (path.endsWith(u'/'))
        path.chop(1);
    if (path.endsWith(QLatin1String("/api")))
        path.chop(4);
    // Cutting the segment can uncover more slashes: "/v1//api" leaves "/v1/". They come off too,
    // so that an appended "/path" is joined by a single slash.
    while (path.endsWith(u'/'))
        path.chop(1);
    return base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash) + path;
}

QString ImageUtils::resolveUrl(const std::optional<QString> &reference)
{
    if (!reference)
        return {};
    const QString trimmed = reference->trimmed();
    if (trimmed.isEmpty())
        return {};
    // The lower-case copy serves only the comparisons, so "JavaScript:" is refused as well, while
    // the returned URL keeps its own case.
    const QString lower = trimmed.toLower();
    for (const QLatin1String refused : {QLatin1String("file:"), QLatin1String("javascript:"), QLatin1String("data:")})
        if (lower.startsWith(refused))
            return {};
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")))
        return trimmed;
    // Any other text counts as a path on the server, and "a/b.png" gets the slash it lacks.
    return serverOrigin() + (trimmed.startsWith(u'/') ? trimmed : QLatin1Char('/') + trimmed);
}

QString ImageUtils::_cacheBustUrl(const QString &url, std::optional<qint64> stamp)
{
    if (!stamp)
        return url;
    // A URL that already has a query is extended: "a.png?w=2" with stamp 5 gives "a.png?w=2&t=5",
    // while "a.png" gives "a.png?t=5".
    return url + (url.contains(u'?') ? u'&' : u'?') + QStringLiteral("t=") + QString::number(*stamp);
}

int ImageUtils::avatarDecodeSide(double radius)
{
    // Radius 20 gives 80; radius 10 gives 40, raised to 64; radius 200 gives 800, cut to 512.
    return qBound(64, int(std::lround(radius * 4)), 512);
}

QWidget *ImageUtils::buildAvatar(const std::optional<User> &user, double radius, QWidget *parent)
{
    auto *avatar = new AvatarView(qMax(1, qRound(radius)), parent);
    avatar->setName(user ? user->initials() : QString());
    if (!user || !user->avatarUrl || user->avatarUrl->isEmpty()) {
        avatar->setDiscColor(AppColors::accent());
        avatar->setInitialsColor(Qt::white);
        return avatar;
    }
    // A reference that resolves to nothing still takes this branch: its load fails and the initials show.
    const QString url = _cacheBustUrl(resolveUrl(user->avatarUrl), user->avatarCacheTs);
    const int side = avatarDecodeSide(radius);
    avatar->setDiscColor(avatarLoadingGrey);
    avatar->setInitialsColor(AppColors::accent());
    avatar->setInitialsShown(AvatarView::InitialsShown::OnFailure);
    avatar->setPlaceholder(ImagePlaceholders::spinner(spinnerGrey, 2, {}, qMax(8, qRound(radius))));
    avatar->setDecodeSize(QSize(side, side));
    avatar->setFadeIn(avatarFade);
    avatar->setUrl(loadable(url));
    return avatar;
}

QWidget *ImageUtils::buildPostImage(const std::optional<QString> &reference, double height, double width,
                                    QWidget *parent)
{
    if (!reference || reference->isEmpty()) {
        // An empty reference still gives a real widget, so callers can place the result without a
        // null check.
        auto *empty = new QWidget(parent);
        empty->setFixedSize(0, 0);
        return empty;
    }
    auto *image = new NetworkImageView(parent);
    image->setFit(NetworkImageView::Fit::Cover);
    applyLength(image, width, Qt::Horizontal);
    applyLength(image, height, Qt::Vertical);
    image->setPlaceholder(ImagePlaceholders::spinner(AppColors::accent(), 2));
    image->setErrorView(ImagePlaceholders::broken(24, spinnerGrey, brokenBoxGrey));
    image->setDecodeSize(QSize(postImageDecodeWidth, 0));
    image->setFadeIn(postImageFade);
    image->setUrl(loadable(resolveUrl(reference)));
    return image;
}

QWidget *ImageUtils::buildCircularRemoteImage(const QString &resolvedUrl, const QColor &background, QWidget *fallback,
                                              QWidget *parent)
{
    auto *image = new AvatarView(circularRadius, parent);
    image->setDiscColor(background);
    // This view is given no name to take initials from; `fallback` covers the failure instead.
    image->setInitialsShown(AvatarView::InitialsShown::Never);
    image->setErrorView(fallback);
    image->setDecodeSize(QSize(circularDecodeSide, circularDecodeSide));
    image->setFadeIn(avatarFade);
    image->setUrl(loadable(resolvedUrl));
    return image;
}
