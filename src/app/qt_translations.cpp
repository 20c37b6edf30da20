/*
 * Tries up to two catalogues on one translator object, and installs it only if one of them loaded.
 */
#include "app/qt_translations.h"

#include "platform/log/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

bool loadQtCatalogue(QTranslator *translator, const QLocale &locale)
{
    // Qt builds the file name from these parts, for example qt_zh_CN, and also tries shorter forms
    // such as qt_zh.
    return translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace

QTranslator *installQtTranslations(const QLocale &system)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    // An English system skips the first load and goes straight to the fallback; a Chinese one
    // reaches the fallback only if its own variant fails.
    const bool loaded = (system.language() == QLocale::Chinese && loadQtCatalogue(translator, system))
                        || loadQtCatalogue(translator, QLocale(QLocale::Chinese, QLocale::China));
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        logLine(QStringLiteral("Startup"), QStringLiteral("Qt's Chinese translations are not installed"));
        // Otherwise the application would keep the unused translator as its child until exit.
        delete translator;
        return nullptr;
    }
    return translator;
}
