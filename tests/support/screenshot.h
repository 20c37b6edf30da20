#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

// Renders widgets offscreen for visual checks of the screens.
namespace testing_support {

// Lays the widget out at `size` (its current size when invalid), shows it on
// the offscreen platform and renders it with everything inside.
QImage renderWidget(QWidget &widget, QSize size = {});

// Renders the widget and writes it as PNG to `path` (folders are created);
// a relative path goes below screenshotDirectory(). Answers the path written,
// or an empty text when writing failed.
QString saveScreenshot(QWidget &widget, const QString &path, QSize size = {});

// KARVO_SCREENSHOT_DIR when set, else karvo-screenshots in the temporary folder.
QString screenshotDirectory();

} // namespace testing_support
