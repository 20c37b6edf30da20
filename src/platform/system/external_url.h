#pragma once

#include <QUrl>

// Hands a link to the system's default handler (normally the browser or the
// mail client). Only web and mail links are passed on; any other scheme could
// start a local program or open a local file, so it is refused and logged.
// True when the system accepted the link.
bool openExternalUrl(const QUrl &url);
