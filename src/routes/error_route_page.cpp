#include "routes/error_route_page.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

ErrorRoutePage::ErrorRoutePage(const QString &message, QWidget *parent) : QWidget(parent), _message(message)
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Error"), this);
    QFont titleFont = title->font();
    titleFont.setPointSize(15);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setContentsMargins(16, 12, 16, 12);
    auto *body = new QLabel(message, this);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(body, 1);
}
