/*
 * Extracts name and value pairs from a multipart form body by cutting it at each boundary and
 * splitting every piece into headers and content. Pieces without a usable name are skipped, and a
 * request of another type gives an empty list.
 */
#include "support/fake_backend/multipart_fields.h"

#include <optional>

namespace {

std::optional<QPair<QString, QString>> fieldOf(const QByteArray &part)
{
    const qsizetype headerEnd = part.indexOf("\r\n\r\n");
    const qsizetype nameAt = part.indexOf("name=\"");
    // The name must come before the blank line, or text inside the value could pass for it.
    if (headerEnd < 0 || nameAt < 0 || nameAt > headerEnd)
        return std::nullopt;
    const qsizetype nameStart = nameAt + 6;
    const qsizetype nameEnd = part.indexOf('"', nameStart);
    QByteArray value = part.mid(headerEnd + 4);
    // The line break before a boundary belongs to the delimiter. Just one is removed, so the value
    // keeps its own.
    if (value.endsWith("\r\n"))
        value.chop(2);
    return QPair<QString, QString>{QString::fromUtf8(part.mid(nameStart, nameEnd - nameStart)),
                                   QString::fromUtf8(value)};
}

} // namespace

QList<QPair<QString, QString>> multipartFields(const RecordedRequest &request)
{
    QList<QPair<QString, QString>> fields;
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return fields;
    QByteArray boundary = "--" + type.mid(at + 9);
    // Strips quotes: --"abc" has 7 characters, so mid(3, 3) leaves abc.
    if (boundary.size() > 4 && boundary.at(2) == '"')
        boundary = "--" + boundary.mid(3, boundary.size() - 4);
    const QByteArray &body = request.body;
    qsizetype from = body.indexOf(boundary);
    while (from >= 0) {
        const qsizetype start = from + boundary.size();
        const qsizetype next = body.indexOf(boundary, start);
        // The closing delimiter also begins with the boundary, so it ends the last field; nothing
        // follows it and the loop stops.
        if (next < 0)
            break;
        if (const auto field = fieldOf(body.mid(start, next - start)))
            fields << *field;
        from = next;
    }
    return fields;
}
