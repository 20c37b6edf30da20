/*
 * Lays out a back arrow, a title and trailing actions in one row and draws a shadow line along the
 * bottom edge. Colours, fonts and elevations come from the application theme, with the scroll
 * state choosing between two elevations. Whether the arrow shows is decided on each show event, by
 * asking the navigator around the bar. A click on the arrow first emits a signal and then pops
 * that navigator.
 */
#include "platform/ui/navigation/app_bar.h"

#include "platform/ui/images/svg_icon.h"
#include "platform/ui/input/back_navigation.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/application_theme.h"
#include "platform/ui/theme/theme_follower.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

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
    // The title takes all the spare width, which pushes actions added later to the right end.
    layout->addWidget(_title, 1);

    _back->setObjectName(QStringLiteral("appBarBack"));
    _back->setAutoRaise(true);
    _back->setCursor(Qt::PointingHandCursor);
    _back->setFixedSize(48, 48);
    _back->setIconSize({iconSize, iconSize});
    _back->setToolTip(tr("返回"));
    BackNavigation::setBackControl(_back);
    followTheme(this, [this] { applyTheme(); });
    connect(_back, &QToolButton::clicked, this, &AppBar::goBack);
}

QString AppBar::title() const
{
    return _title->text();
}

void AppBar::addTrailing(QWidget *action)
{
    // The cast relies on the constructor having installed a QHBoxLayout; replacing that layout
    // means changing this line too.
    static_cast<QHBoxLayout *>(layout())->addWidget(action, 0, Qt::AlignVCenter);
}

void AppBar::followScrolling(QAbstractScrollArea *content)
{
    QScrollBar *bar = content->verticalScrollBar();
    const auto follow = [this, bar] { setScrolledUnder(bar->value() > bar->minimum()); };
    connect(bar, &QScrollBar::valueChanged, this, follow);
    // The minimum can move while the value stays the same, so range changes are followed as well.
    connect(bar, &QScrollBar::rangeChanged, this, follow);
    // Content that is already scrolled sends no signal now, so the state is taken once by hand.
    follow();
}

double AppBar::elevation() const
{
    const AppBarTheme &theme = ApplicationTheme::appBarTheme();
    return _scrolledUnder ? theme.scrolledUnderElevation : theme.elevation;
}

void AppBar::showEvent(QShowEvent *event)
{
    // Asked each time the page comes to the top: the stack beneath it may have changed meanwhile.
    const Navigator *navigator = Navigator::of(this);
    // A bar outside any navigator counts as unable to pop and shows no arrow.
    const bool canPop = navigator && navigator->canPop();
    _back->setVisible(canPop);
    // With the arrow, 4 plus the 12 pixels around a 24 pixel icon in a 48 pixel button puts the
    // icon at 16, the same left edge the title gets without it.
    layout()->setContentsMargins(canPop ? 4 : 16, 0, 16, 0);
    QWidget::showEvent(event);
}

void AppBar::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    const double raised = elevation();
    if (raised <= 0)
        return;
    // A shadow line under the bar, at least one device pixel however small the elevation.
    const qreal weight = std::max(raised, 1.0 / devicePixelRatioF());
    // At a device pixel ratio of 2, an elevation of 0.25 is drawn 0.5 high. The line lies inside
    // the bar's bottom edge, because painting is clipped to the widget.
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - weight, width(), weight), ApplicationTheme::appBarTheme().shadow);
}

void AppBar::goBack()
{
    Q_EMIT backPressed();
    // Looked up after the signal, so listeners run while the page is still in place. Without a
    // navigator the click does nothing more than emit.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

void AppBar::applyTheme()
{
    const AppBarTheme &theme = ApplicationTheme::appBarTheme();
    // Starts from the current palette so that roles the theme does not set keep their colours.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.background);
    colours.setColor(QPalette::WindowText, theme.foreground);
    setPalette(colours);
    _title->setFont(theme.titleFont);
    setTextColor(_title, theme.titleColor);
    _title->setAlignment(theme.centerTitle ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    // The colour is baked into the pixmap, so the icon has to be rendered again whenever the theme
    // is applied.
    _back->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/arrow_back.svg"), {iconSize, iconSize},
                                         theme.foreground, devicePixelRatioF())));
    update();
}

void AppBar::setScrolledUnder(bool scrolledUnder)
{
    // Scrolling calls this for each change of value; only crossing the top edge needs a repaint.
    if (_scrolledUnder == scrolledUnder)
        return;
    _scrolledUnder = scrolledUnder;
    update();
}
