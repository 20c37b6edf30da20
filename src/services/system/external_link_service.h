#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include <qcorotask.h>

// Opens links from outside the client (the update download) in the system's
// handler. Only https addresses with a host leave the client; every failure
// answers false and nothing is thrown.
class ExternalLinkService {
public:
    // Hands the link to the system; true when it was accepted.
    using UrlOpener = std::function<bool(const QUrl &url)>;

    ExternalLinkService();
    explicit ExternalLinkService(UrlOpener opener);

    // The action "refresh" (any case, surrounding spaces ignored) first tries
    // to refresh the page; otherwise, or when that fails, the URL is opened.
    QCoro::Task<bool> perform(std::optional<QString> action, std::optional<QString> url) const;
    QCoro::Task<bool> open(std::optional<QString> url) const;
    // A desktop window has no page to refresh.
    QCoro::Task<bool> refreshCurrentPage() const;

    static bool isOpenable(const QUrl &url);

private:
    UrlOpener _opener;
};
