/*
 * Builds the cookie question and reports the answer to the bottom sheet that holds it. Both
 * buttons lead to finish(), which looks up the enclosing sheet and dismisses it with a bool. The
 * widget stores nothing itself: whoever opened the sheet reads that bool and decides what to keep,
 * as SplashScreen does.
 */
#include "screens/splash/cookie_consent_sheet.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/theme/theme_follower.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString CookieConsentSheet::title = QStringLiteral("Cookie 偏好设置");

namespace {

QLabel *cookieIcon(QWidget *parent)
{
    auto *icon = new QLabel(parent);
    // The icon is asked for at 28 by 28 with the parent's pixel ratio, so that it stays sharp on a
    // scaled display. Centred in the 56 by 56 label it leaves (56 - 28) / 2 = 14 on each side for
    // the background set in applyColours().
    icon->setPixmap(
        SvgIcon::pixmap(QStringLiteral("assets/icons/cookie.svg"), {28, 28}, {}, parent->devicePixelRatioF()));
    icon->setFixedSize(56, 56);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

} // namespace

CookieConsentSheet::CookieConsentSheet(QWidget *parent)
    : QWidget(parent), _icon(cookieIcon(this)), _heading(new QLabel(title, this)),
      _text(new QLabel(QStringLiteral("我们使用 Cookie 和类似技术来改善您的体验。继续使用即表示您同意。"), this)),
      _accept(new QPushButton(QStringLiteral("接受全部"), this)),
      _privacy(new QPushButton(QStringLiteral("查看隐私政策"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);

    _heading->setAlignment(Qt::AlignCenter);
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);

    _accept->setMinimumHeight(48);
    _accept->setCursor(Qt::PointingHandCursor);
    // The radius of 24 is half the minimum height of 48, which gives the button fully round ends.
    _accept->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                          "border-radius: 24px; font-size: 15px; font-weight: 600; }")
                               .arg(AppColors::accent().name()));
    _privacy->setFlat(true);
    _privacy->setCursor(Qt::PointingHandCursor);
    _privacy->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 14px; padding: 8px; }")
                                .arg(AppColors::accent().name()));

    layout->addWidget(_icon, 0, Qt::AlignHCenter);
    layout->addWidget(_heading);
    layout->addWidget(_text);
    layout->addSpacing(8);
    layout->addWidget(_accept);
    layout->addWidget(_privacy);

    connect(_accept, &QPushButton::clicked, this, [this] { finish(true); });
    connect(_privacy, &QPushButton::clicked, this, [this] { finish(false); });
    followTheme(this, [this] { applyColours(); });
}

void CookieConsentSheet::applyColours()
{
    // HexArgb keeps the colour's alpha; plain name() would write #RRGGBB and turn a translucent
    // background opaque.
    _icon->setStyleSheet(QStringLiteral("border-radius: 16px; background: %1;")
                             .arg(AppColors::backgroundSecondary().name(QColor::HexArgb)));
    _heading->setStyleSheet(
        QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(AppColors::textPrimary().name()));
    _text->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(AppColors::textSecondary().name()));
}

void CookieConsentSheet::finish(bool accepted)
{
    // Outside a bottom sheet there is nothing to close, and the click has no effect.
    if (BottomSheet *sheet = BottomSheet::of(this))
        sheet->dismiss(accepted);
}
