#pragma once

#include <QString>

// How an upload is filed and labelled: the upload type chosen by the caller's
// path, the extension of a file name and the content type the storage gets.
namespace UploadNaming {

// "avatar", "cover", "comic" or "post", by what the path contains (in that order).
QString uploadTypeForPath(const QString &path);

// The text after the last "." of the name, in its own case; empty without a ".".
QString extensionOf(const QString &fileName);

// The content type of the PUT, by the lower-cased extension; unknown ones are
// "application/octet-stream".
QString contentTypeFor(const QString &fileName);

} // namespace UploadNaming
