/*
 * Gives the identity pages a common frame and section heading, both recoloured through theme
 * callbacks.
 */
#include "screens/profile/identity/identity_page_parts.h"

#include "config/theme_palette.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QVBoxLayout>

namespace IdentityPageParts {

void frame(QWidget *page, const QString &title, QWidget *body)
{
    // Qt paints a child widget's Window colour only with auto-fill on, so the palette set below
    // would not show without this.
    page->setAutoFillBackground(true);
    followTheme(page, [page] {
        QPalette shown = page->palette();
        shown.setColor(QPalette::Window, AppColors::isDark() ? Qt::black : Qt::white);
        page->setPalette(shown);
    });
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(title, page));
    // Stretch 1 gives the body all the height the app bar leaves.
    column->addWidget(body, 1);
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *title = new PlainLabel(text, parent);
    title->setWordWrap(true);
    setFontStyle(title, 16, QFont::ExtraBold);
    followTheme(title, [title] { setTextColor(title, AppColors::textPrimary()); });
    return title;
}

} // namespace IdentityPageParts
