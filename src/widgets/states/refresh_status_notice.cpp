/*
 * Shows the state of a refresh in a label laid over the list; begin and finish both go through
 * showText, and a single-shot timer hides the result.
 */
#include "widgets/states/refresh_status_notice.h"

#include "config/theme_palette.h"
#include "platform/ui/theme/theme_follower.h"

#include <QTimer>

namespace {

constexpr int stripHeight = 32;

} // namespace

RefreshStatusNotice::RefreshStatusNotice(QWidget *list) : QLabel(list), _hide(new QTimer(this))
{
    setAlignment(Qt::AlignCenter);
    // Lets clicks and drags on the strip reach the list beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _hide->setSingleShot(true);
    _hide->setInterval(resultShownFor);
    connect(_hide, &QTimer::timeout, this, &QWidget::hide);
    followTheme(this, [this] { applyColours(); });
    hide();
}

void RefreshStatusNotice::begin()
{
    // A result still on show has its timer running, which would hide the new message midway.
    _hide->stop();
    showText(QStringLiteral("刷新中..."));
}

void RefreshStatusNotice::finish(bool succeeded)
{
    showText(succeeded ? QStringLiteral("刷新成功") : QStringLiteral("刷新失败"));
    _hide->start();
}

void RefreshStatusNotice::showText(const QString &text)
{
    setText(text);
    // No layout manages the strip, so its width is taken from the list at each showing.
    if (QWidget *list = parentWidget())
        setGeometry(0, 0, list->width(), stripHeight);
    show();
    raise();
}

void RefreshStatusNotice::applyColours()
{
    setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: 13px;")
                      .arg(AppColors::textSecondary().name(), AppColors::background().name()));
}
