/*
 * Turns picture references into URLs and opens viewer pages on a navigator. resolveAll sends each
 * reference through resolveUrl, while mediaUrlsOf only filters, so its entries are still raw
 * references that need resolving before they are loaded.
 */
#include "widgets/media/media_viewer.h"

#include "config/app_config.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"

namespace MediaViewer {

QString resolveUrl(const std::optional<QString> &reference)
{
    if (!reference || reference->isEmpty())
        return {};
    if (reference->startsWith(QLatin1String("http")))
        return *reference;
    // "posts/a.png" becomes the base URL followed by "/storage/posts/a.png".
    return AppConfig::apiBaseUrl() + QStringLiteral("/storage/") + *reference;
}

QStringList resolveAll(const QStringList &references)
{
    QStringList urls;
    for (const QString &reference : references)
        if (QString url = resolveUrl(reference); !url.isEmpty())
            urls.append(url);
    return urls;
}

QStringList mediaUrlsOf(const Post &post)
{
    QStringList urls;
    for (const QString &url : post.images.value_or(QStringList()))
        if (!url.isEmpty())
            urls.append(url);
    return urls;
}

bool pushViewer(QWidget *context, std::function<QWidget *()> buildPage)
{
    // The context may itself be the navigator, so the cast is tried before the lookup.
    Navigator *navigator = qobject_cast<Navigator *>(context);
    if (!navigator)
        navigator = Navigator::of(context);
    if (!navigator)
        return false;
    auto route = std::make_unique<PageRoute>(RouteSettings{}, std::move(buildPage));
    route->setTransition(PageTransition::fade());
    // The navigator takes over the route, and with it the builder moved in above.
    navigator->push(std::move(route)); // nothing is handed back when the viewer closes
    return true;
}

} // namespace MediaViewer
