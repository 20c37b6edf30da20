#pragma once

#include <QString>

// The only form in which a request URL or path may be printed or put into an
// error text: an absolute URL becomes scheme, "://", host and "/..."; anything
// else is cut before its first "?". Queries carry the access token and
// presigned storage credentials.
QString redactUrlForLog(const QString &pathOrUrl);
