#pragma once

#include <QString>

// Puts plain text on the system clipboard, which is how the desktop client
// shares text (copied messages, diagnostics reports).
void copyTextToClipboard(const QString &text);
