/*
 * Builds a centred column of icon, message and retry button, held in the middle by equal stretches
 * above and below. A click on the button runs the callback given at construction. Colours are set
 * apart from the layout, in applyColours, which the theme callback runs.
 */
#include "widgets/states/error_state_widget.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ErrorStateWidget::ErrorStateWidget(const QString &message, std::function<void()> onRetry, const QString &iconAsset,
                                   QWidget *parent)
    : QWidget(parent)
{
    _icon = new SvgIconView(iconAsset, QSize(48, 48));

    _message = new QLabel(message);
    // Keeps a message that contains markup characters from being rendered as rich text.
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    _message->setAlignment(Qt::AlignCenter);
    QFont font = _message->font();
    font.setPixelSize(15);
    _message->setFont(font);

    _retry = new QPushButton(QStringLiteral("重试"));
    _retry->setObjectName(QStringLiteral("errorStateRetry"));
    _retry->setCursor(Qt::PointingHandCursor);
    _retry->setEnabled(bool(onRetry));
    // Calling an empty std::function throws, so the click is connected only when there is
    // something to call; the button is disabled in the other case.
    if (onRetry)
        connect(_retry, &QPushButton::clicked, this, [onRetry] { onRetry(); });

    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch();
    column->addWidget(_icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(_message);
    column->addSpacing(16);
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addStretch();
    followTheme(this, [this] { applyColours(); });
}

void ErrorStateWidget::applyColours()
{
    _icon->setTint(AppColors::textSecondary());
    setTextColor(_message, &AppColors::textSecondary);
    // The selector uses the object name set in the constructor, so the two must change together.
    // The first colour fills the enabled button, the second the disabled one.
    _retry->setStyleSheet(QStringLiteral("QPushButton#errorStateRetry { color: white; background: %1; border: none;"
                                         " border-radius: 18px; padding: 8px 22px; font-size: 14px; }"
                                         "QPushButton#errorStateRetry:disabled { background: %2; }")
                              .arg(AppColors::accent().name(), AppColors::textTertiary().name()));
}
