#include "platform/ui/forms/plain_paste.h"

#include <QStringList>
#include <QUrl>

QString PlainPaste::textOf(const QMimeData *source)
{
    if (!source)
        return {};
    // Addresses alone also answer as text, percent-encoded: they are
    // written out readable unless the source gave a text of its own.
    if (source->hasFormat(QStringLiteral("text/plain")))
        return source->text();
    if (source->hasUrls()) {
        QStringList addresses;
        for (const QUrl &url : source->urls())
            addresses << url.toDisplayString();
        return addresses.join(QLatin1Char('\n'));
    }
    return source->hasText() ? source->text() : QString();
}

bool PlainPaste::accepts(const QMimeData *source)
{
    return !textOf(source).isEmpty();
}
