#pragma once

#include <QLocale>

class QTranslator;

// Qt's own texts (the file dialog, the text fields' menus, the standard
// buttons) in the client's language, Chinese: in the system's variant when
// the system speaks Chinese, in simplified Chinese otherwise. The translator
// belongs to the application and leaves it when deleted; null when Qt's
// translations are not installed on this machine (Qt's texts stay English).
QTranslator *installQtTranslations(const QLocale &system = QLocale::system());
