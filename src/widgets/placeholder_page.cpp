#include "widgets/placeholder_page.h"

#include "config/theme_palette.h"
#include "platform/ui/theme/theme_follower.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &title, QWidget *parent) : QWidget(parent), _pageTitle(title)
{
    setAutoFillBackground(true);
    followTheme(this, [this] { applyColours(); });

    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

void PlaceholderPage::applyColours()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    palette.setColor(QPalette::WindowText, AppColors::textSecondary());
    setPalette(palette);
}
