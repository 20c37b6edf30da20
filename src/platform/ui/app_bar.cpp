/*
 * Lays out a back arrow and a title in a row of fixed height. Whether the arrow appears is decided
 * in showEvent, from the navigator around the bar, and not when the bar is built. A click runs
 * goBack, which tells listeners first and then pops the page.
 */
#include "platform/ui/app_bar.h"

#include "platform/ui/navigator.h"
#include "platform/ui/plain_label.h"
#include "platform/ui/svg_icon.h"
#include "platform/ui/theme_follower.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace {
constexpr int barHeight = 56;
constexpr int iconSize = 24;
} // namespace

AppBar::AppBar(const QString &title, QWidget *parent)
    : QWidget(parent), _back(new QToolButton(this)), _title(new PlainLabel(title, this))
{
    setFixedHeight(barHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 16, 0);
    layout->setSpacing(12);
    layout->addWidget(_back);
    layout->addWidget(_title, 1);

    _back->setObjectName(QStringLiteral("appBarBack"));
    _back->setAutoRaise(true);
    _back->setCursor(Qt::PointingHandCursor);
    _back->setFixedSize(48, 48);
    _back->setIconSize({iconSize, iconSize});
    // The arrow is a pixmap painted in one colour, so a new palette does not reach it by itself;
    // it has to be drawn again.
    followTheme(this, [this] {
        _back->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/arrow_back.svg"), {iconSize, iconSize},
                                             palette().color(QPalette::WindowText), devicePixelRatioF())));
    });
    _back->setToolTip(tr("返回"));
    setFontStyle(_title, 20, QFont::ExtraBold);
    connect(_back, &QToolButton::clicked, this, &AppBar::goBack);
}

QString AppBar::title() const
{
    return _title->text();
}

void AppBar::showEvent(QShowEvent *event)
{
    // Asked each time the page comes to the top: the stack beneath it may have changed meanwhile.
    const Navigator *navigator = Navigator::of(this);
    const bool canPop = navigator && navigator->canPop();
    _back->setVisible(canPop);
    // Keeps the left edge at 16 either way: the 24 pixel icon sits 12 inside its 48 pixel button,
    // and 4 + 12 = 16, where the title starts when there is no arrow.
    layout()->setContentsMargins(canPop ? 4 : 16, 0, 16, 0);
    QWidget::showEvent(event);
}

void AppBar::goBack()
{
    Q_EMIT backPressed();
    // Looked up only after the listeners have run; without a navigator the press does no more than
    // emit.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}
