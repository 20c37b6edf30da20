/*
 * Replaces the clipboard's text through Qt, or does nothing without a clipboard.
 */
#include "platform/system/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>

void copyTextToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
