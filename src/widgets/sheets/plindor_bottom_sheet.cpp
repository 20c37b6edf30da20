/*
 * Lets the user pick one row from a list and hands back its position. When PointerMenus yields a
 * place for the anchor, the rows open there as a popup menu; otherwise _buildContent lays them out
 * as tiles in a modal sheet. On both paths only the row's position travels back: as text through
 * the menu, as the sheet's result from the tile. A choice that was not made comes back as an empty
 * optional, and the show template in the header turns a position into the option's value.
 */
#include "widgets/sheets/plindor_bottom_sheet.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/overlays/popup_menu.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Shared by the heading and the dividers so that their left edges line up.
constexpr int sideInset = 20;

// A line 1 high in the light border colour, inset from the start (and the end when asked).
QWidget *divider(QWidget *parent, int startInset, int endInset)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(startInset, 0, endInset, 0);
    auto *line = new QWidget(holder);
    line->setFixedHeight(1);
    // A plain child widget paints no background of its own; without this the line would not be
    // seen.
    line->setAutoFillBackground(true);
    followTheme(line, [line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, AppColors::borderLight());
        line->setPalette(palette);
    });
    layout->addWidget(line);
    return holder;
}

// One option: its icon centred in a box 36 wide, its label in 15 pt. A press
// shows the light border colour at 30 %; a release over the row chooses it.
class OptionTile : public QWidget {
public:
    OptionTile(const PlindorBottomSheet::Row &row, int position, QWidget *parent) : QWidget(parent), _position(position)
    {
        setObjectName(QStringLiteral("plindorOption"));
        setCursor(Qt::PointingHandCursor);
        const QColor accent = QColor::fromRgba(PlindorBottomSheet::accentRgb);
        auto *layout = new QHBoxLayout(this);
        // The label starts 56 from the left edge: 16 margin, 36 icon box, 4 spacing.
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(4);
        auto *iconBox = new QWidget(this);
        iconBox->setFixedWidth(36);
        auto *iconLayout = new QHBoxLayout(iconBox);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        // A function rather than a colour, so the grey is read from the theme at each call. The
        // flag is copied because the row belongs to the caller and may be gone by then.
        const std::function<QColor()> tint = [accent, destructive = row.destructive] {
            return destructive ? accent : AppColors::textSecondary();
        };
        iconLayout->addWidget(new SvgIconView(row.icon, QSize(22, 22), tint, iconBox), 0, Qt::AlignCenter);
        layout->addWidget(iconBox);
        auto *label = new PlainLabel(row.label, this);
        setFontStyle(label, 15);
        setTextColor(
            label, [accent, destructive = row.destructive] { return destructive ? accent : AppColors::textPrimary(); });
        layout->addWidget(label, 1);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only the left button arms the tile; pressing another one disarms it.
        _pressed = event->button() == Qt::LeftButton;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the tile that got the press even when the pointer has left it,
        // so dragging off the row before letting go cancels the choice. Worked out before _pressed
        // is reset below.
        const bool chosen = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        update();
        if (!chosen)
            return;
        if (BottomSheet *sheet = BottomSheet::of(this))
            sheet->dismiss(_position);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!_pressed)
            return;
        QPainter painter(this);
        QColor highlight = AppColors::borderLight();
        highlight.setAlphaF(0.3);
        painter.fillRect(rect(), highlight);
    }

private:
    int _position;
    bool _pressed = false;
};

// The same choice as a menu next to the pointer or the "⋯" button, in a wide window.
QCoro::Task<std::optional<int>> chooseFromMenu(QWidget *anchor, QRect place, QList<PlindorBottomSheet::Row> rows)
{
    const QColor accent = QColor::fromRgba(PlindorBottomSheet::accentRgb);
    QList<PopupMenuItem> items;
    // Each item's key is its index as text, "2" for the third row, which is turned back into a
    // number at the end.
    for (int i = 0; i < rows.size(); ++i) {
        const PlindorBottomSheet::Row &row = rows.at(i);
        // Drawn once at the anchor's pixel ratio, with the colour in force as the menu opens.
        const QPixmap icon =
            SvgIcon::pixmap(row.icon, QSize(18, 18), row.destructive ? accent : AppColors::textSecondary(),
                            anchor->devicePixelRatioF());
        items.append(PopupMenuItem{QString::number(i), row.label, QIcon(icon)});
    }
    QCoro::Task<std::optional<QString>> opening = PopupMenu::open(anchor, place, items);
    const std::optional<QString> chosen = co_await std::move(opening);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toInt();
}

} // namespace

// The content is returned without a parent, for the sheet to take. The rows are only read while it
// is built, since the tiles copy what they need.
QWidget *PlindorBottomSheet::_buildContent(const QList<Row> &rows, const std::optional<QString> &groupLabel)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("plindorSheetContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    if (groupLabel) {
        auto *label = new PlainLabel(*groupLabel, content);
        label->setObjectName(QStringLiteral("plindorGroupLabel"));
        setFontStyle(label, 12, QFont::Medium);
        setTextColor(label, &AppColors::textTertiary);
        label->setContentsMargins(sideInset, 0, sideInset, 4);
        column->addWidget(label);
        column->addWidget(divider(content, sideInset, sideInset));
    }
    for (int i = 0; i < rows.size(); ++i) {
        // Dividers go above rows, not below: three rows without a heading get two.
        if (i > 0 || groupLabel)
            column->addWidget(divider(content, sideInset, 0));
        // The index given here is what the tile reports, so it must stay the row's place in the
        // list.
        column->addWidget(new OptionTile(rows.at(i), i, content));
    }
    column->addSpacing(8);
    return content;
}

// The rows and the heading are taken by value because a coroutine can outlive its caller's
// arguments. The anchor is a bare pointer and is not touched after either wait.
QCoro::Task<std::optional<int>> PlindorBottomSheet::_choose(QWidget *anchor, QList<Row> rows,
                                                            std::optional<QString> groupLabel)
{
    if (const std::optional<QRect> place = PointerMenus::takeOrigin(anchor)) {
        QCoro::Task<std::optional<int>> picking = chooseFromMenu(anchor, *place, std::move(rows));
        const std::optional<int> picked = co_await std::move(picking);
        co_return picked;
    }
    BottomSheetOptions options;
    options.draggable = true;
    options.cornerRadius = 24;
    options.background = &AppColors::background;
    options.scrim = QColor(0, 0, 0, 138); // 54 %
    options.maxHeightFraction = 1.0;
    QCoro::Task<QVariant> opening = BottomSheet::open(anchor, _buildContent(rows, groupLabel), options);
    const QVariant chosen = co_await std::move(opening);
    // Must come before the conversion: toInt on an invalid variant gives 0, which would read as a
    // choice of the first row.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toInt();
}
