/*
 * Paints a notice as a filled rounded box with a wrapping label laid out inside it. The request's
 * background is used when it is a valid colour, and the palette's tooltip colour otherwise.
 */
#include "platform/ui/snack_bar.h"

#include "platform/ui/plain_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int cornerRadius = 12;
}

SnackBar::SnackBar(const SnackBarRequest &request, QWidget *parent)
    : QWidget(parent),
      _background(request.background.isValid() ? request.background : palette().color(QPalette::ToolTipBase)),
      _label(new PlainLabel(request.text, this))
{
    setObjectName(QStringLiteral("snackBar"));
    // Clicks pass through to whatever lies beneath the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Wrapping makes the height depend on the width, so whoever places the bar must ask for
    // heightForWidth.
    _label->setWordWrap(true);
    QPalette textPalette = _label->palette();
    textPalette.setColor(QPalette::WindowText, Qt::white);
    _label->setPalette(textPalette);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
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
