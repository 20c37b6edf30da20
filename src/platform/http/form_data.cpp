/*
 * Collects fields and files in memory and writes them out as one multipart body, fields first,
 * each group in the order added.
 */
#include "platform/http/form_data.h"

namespace {

// Quotes and line breaks would end the header value early; percent-encode them.
QByteArray headerParameter(const QString &text)
{
    QByteArray value = text.toUtf8();
    // Only these three are replaced, and "%" itself stays as it is: a"b becomes a%22b.
    value.replace('\r', "%0D").replace('\n', "%0A").replace('"', "%22");
    return value;
}

} // namespace

void FormData::addField(const QString &name, const QString &value)
{
    _fields.append(Field{name, value});
}

void FormData::addFile(const QString &field, const QString &fileName, const QByteArray &contentType,
                       const QByteArray &bytes)
{
    _files.append(File{field, fileName, contentType, bytes});
}

FormData::Encoded FormData::encode(const QByteArray &boundary) const
{
    QByteArray body;
    // The boundary must not occur in a value or in file bytes, or a reader would end the part
    // there.
    const QByteArray delimiter = "--" + boundary + "\r\n";
    for (const Field &field : _fields) {
        body += delimiter;
        body += "Content-Disposition: form-data; name=\"" + headerParameter(field.name) + "\"\r\n\r\n";
        body += field.value.toUtf8() + "\r\n";
    }
    for (const File &file : _files) {
        body += delimiter;
        body += "Content-Disposition: form-data; name=\"" + headerParameter(file.field) + "\"; filename=\""
                + headerParameter(file.fileName) + "\"\r\n";
        body += "Content-Type: "
                + (file.contentType.isEmpty() ? QByteArray("application/octet-stream") : file.contentType) + "\r\n\r\n";
        body += file.bytes + "\r\n";
    }
    // The closing delimiter has two more dashes: with boundary "b", parts start with "--b" and the
    // body ends with "--b--". An empty form is just this line.
    body += "--" + boundary + "--\r\n";
    return Encoded{body, "multipart/form-data; boundary=" + boundary};
}
