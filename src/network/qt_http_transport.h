#pragma once

#include "platform/http/http_transport.h"

#include <QNetworkAccessManager>

#include <memory>

// HTTP exchanges on a QNetworkAccessManager of its own (which only has a whole-transfer time limit: the
// phases' limits are kept here). QNetworkReply's error strings are never used: they hold the URL.
class QtHttpTransport final : public HttpTransport {
public:
    QCoro::Task<HttpResponse> run(Clock &clock, Prepared prepared) override;

private:
    // The replies belong to the manager: deleting it (with the transport) ends their exchanges.
    std::unique_ptr<QNetworkAccessManager> _network = std::make_unique<QNetworkAccessManager>();
};
