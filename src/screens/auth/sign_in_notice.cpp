/*
 * Gives each kind of sign-in notice a fixed colour and shows the text in that colour on the snack
 * bar host found from the page.
 */
#include "screens/auth/sign_in_notice.h"

#include "platform/ui/overlays/snack_bar_host.h"

#include <QWidget>

QColor signInNoticeColor(SignInNotice kind)
{
    switch (kind) {
    case SignInNotice::done:
        return QColor::fromRgba(0xFF4CAF50);
    case SignInNotice::refused:
        return QColor::fromRgba(0xFFE53935);
    case SignInNotice::missing:
        return QColor::fromRgba(0xFFFF9800);
    }
    return {};
}

void showSignInNotice(QWidget *page, SignInNotice kind, const QString &text)
{
    SnackBarHost::of(page).show({text, signInNoticeColor(kind)});
}
