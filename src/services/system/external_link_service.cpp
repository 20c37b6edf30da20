/*
 * Checks a link's text and passes it to the opener, turning refusals and exceptions into false.
 * perform() may try a page refresh first and then falls back to open().
 */
#include "services/system/external_link_service.h"

#include "platform/system/external_url.h"

ExternalLinkService::ExternalLinkService() : ExternalLinkService(openExternalUrl) {}

ExternalLinkService::ExternalLinkService(UrlOpener opener) : _opener(std::move(opener)) {}

QCoro::Task<bool> ExternalLinkService::perform(std::optional<QString> action, std::optional<QString> url) const
{
    if (action && action->trimmed().toLower() == QLatin1String("refresh")) {
        bool refreshed = false;
        try {
            refreshed = co_await refreshCurrentPage();
        } catch (...) {
            refreshed = false;
        }
        // A refresh that answers false or throws goes on to the link; refreshCurrentPage() answers
        // false, so the link decides the result.
        if (refreshed)
            co_return true;
    }
    co_return co_await open(std::move(url));
}

QCoro::Task<bool> ExternalLinkService::open(std::optional<QString> url) const
{
    const QString text = url ? url->trimmed() : QString();
    if (text.isEmpty())
        co_return false;
    // Strict mode makes malformed text an invalid URL instead of repairing it.
    const QUrl parsed(text, QUrl::StrictMode);
    if (!isOpenable(parsed))
        co_return false;
    try {
        co_return _opener(parsed);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> ExternalLinkService::refreshCurrentPage() const
{
    co_return false;
}

bool ExternalLinkService::isOpenable(const QUrl &url)
{
    // Refuses mailto and file links as well as plain http, and an https address without a host.
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}
