#pragma once

#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextEdit>

namespace PlainPaste {
// The paths of the files a file manager's drag or copy holds: every address in the source names a
// file on this machine. Empty for anything else, addresses on the web among them.
QStringList localFiles(const QMimeData *source);
// What a paste puts into a text field: the clipboard's plain text, else its
// addresses one a line, else the text of its markup (a page copied without a
// plain-text copy), else nothing. Files from a file manager are never text:
// where they are taken, they are taken as files. Formatting, pictures and any
// other program's private formats are never read.
QString textOf(const QMimeData *source);
bool accepts(const QMimeData *source);
// What a screenshot tool or a browser's "copy image" leaves on the clipboard: a picture, and no text
// to paste (text wins: a spreadsheet puts a picture of its cells beside their text).
bool holdsPictureOnly(const QMimeData *source);
// That picture; null when the source holds none, or text beside it.
QImage pictureWithoutText(const QMimeData *source);
} // namespace PlainPaste

// A text field that takes only plain text from a paste or a drop, whatever
// another program put on the clipboard. Every multi-line field of the client
// is one of these.
template<class Edit>
class PlainPasteEdit : public Edit {
public:
    using Edit::Edit;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override { return PlainPaste::accepts(source); }
    void insertFromMimeData(const QMimeData *source) override
    {
        const QString text = PlainPaste::textOf(source);
        if (!text.isEmpty())
            this->insertPlainText(text);
    }
};

using PlainTextField = PlainPasteEdit<QPlainTextEdit>;
using PlainRichTextEdit = PlainPasteEdit<QTextEdit>;
