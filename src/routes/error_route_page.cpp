/*
 * Stacks an app bar above a centred, wrapping label that shows the message.
 */
#include "routes/error_route_page.h"

#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/text/plain_label.h"

#include <QVBoxLayout>

ErrorRoutePage::ErrorRoutePage(const QString &message, QWidget *parent) : QWidget(parent), _message(message)
{
    // A plain QWidget subclass does not paint its own background by default, so the window colour
    // is requested here.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Error"), this));
    auto *body = new PlainLabel(message, this);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    // The stretch gives the label all the height left below the bar.
    layout->addWidget(body, 1);
}
