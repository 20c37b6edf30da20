#include "platform/ui/forms/plain_paste.h"

#include <QTextDocument>
#include <QUrl>

namespace {

// What a reader sees of the markup: its text with the line breaks of its
// paragraphs; pictures and other embedded objects, and the blank lines
// around them, leave nothing behind.
QString textOfHtml(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText().remove(QChar::ObjectReplacementCharacter).trimmed();
}

} // namespace

QStringList PlainPaste::localFiles(const QMimeData *source)
{
    if (!source || !source->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl &url : source->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

QString PlainPaste::textOf(const QMimeData *source)
{
    if (!source || !localFiles(source).isEmpty())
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
    if (source->hasText())
        return source->text();
    return source->hasHtml() ? textOfHtml(source->html()) : QString();
}

bool PlainPaste::accepts(const QMimeData *source)
{
    return !textOf(source).isEmpty();
}

bool PlainPaste::holdsPictureOnly(const QMimeData *source)
{
    return source && source->hasImage() && !accepts(source);
}

QImage PlainPaste::pictureWithoutText(const QMimeData *source)
{
    return holdsPictureOnly(source) ? qvariant_cast<QImage>(source->imageData()) : QImage();
}
