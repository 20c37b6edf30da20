/*
 * Shows a widget long enough to grab it as an image, and can save that image as a PNG under a
 * folder taken from the environment or the temporary path.
 */
#include "support/screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace testing_support {

QImage renderWidget(QWidget &widget, QSize size)
{
    // A default QSize is invalid and keeps the current size; a size given here stays on the widget
    // afterwards.
    if (size.isValid())
        widget.resize(size);
    const bool wasHidden = widget.isHidden();
    widget.show();
    // Layouts settle through posted events; let them run before painting.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage image = widget.grab().toImage();
    if (wasHidden)
        widget.hide();
    return image;
}

QString saveScreenshot(QWidget &widget, const QString &path, QSize size)
{
    // With the folder /tmp/shots, "chat/a.png" becomes /tmp/shots/chat/a.png.
    const QString target = QFileInfo(path).isAbsolute() ? path : screenshotDirectory() + u'/' + path;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return {};
    return renderWidget(widget, size).save(target, "PNG") ? target : QString();
}

QString screenshotDirectory()
{
    const QString configured = qEnvironmentVariable("KARVO_SCREENSHOT_DIR");
    // A variable that is set but empty counts as unset.
    return configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/karvo-screenshots") : configured;
}

} // namespace testing_support
