/*
 * Lays out one notice from its request and paints the rounded panel behind it. The request is read
 * once, in the constructor; showing, placing and removing the notice is left to its owner.
 */
#include "platform/ui/overlays/snack_bar.h"

#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int cornerRadius = 12;
constexpr int dotSize = 10;

QWidget *dot(const QColor &color)
{
    // Made without a parent; adding it to the snack bar's layout gives it one, and with it an
    // owner.
    auto *light = new QWidget;
    light->setObjectName(QStringLiteral("snackBarDot"));
    light->setFixedSize(dotSize, dotSize);
    // A radius of half the side, 5 for 10, makes the square a circle. name() leaves out the alpha,
    // so the dot is drawn opaque.
    light->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(color.name()).arg(dotSize / 2));
    return light;
}
} // namespace

// An invalid colour in the request means "not given": the background then comes from the palette's
// tool tip base, and the dot is left out together with its gap.
SnackBar::SnackBar(const SnackBarRequest &request, QWidget *parent)
    : QWidget(parent),
      _background(request.background.isValid() ? request.background : palette().color(QPalette::ToolTipBase)),
      _label(new PlainLabel(request.text, this))
{
    setObjectName(QStringLiteral("snackBar"));
    // Clicks pass through to the page beneath, so the notice never blocks it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _label->setWordWrap(true);
    QPalette textPalette = _label->palette();
    textPalette.setColor(QPalette::WindowText, Qt::white);
    _label->setPalette(textPalette);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    if (request.leadingDot.isValid()) {
        layout->addWidget(dot(request.leadingDot));
        layout->addSpacing(8);
    }
    layout->addWidget(_label);
}

QString SnackBar::text() const
{
    return _label->text();
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_background);
    painter.drawRoundedRect(rect(), cornerRadius, cornerRadius);
}
