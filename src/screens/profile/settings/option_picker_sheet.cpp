/*
 * Lets the user choose one of several options, from a bottom sheet of cards or a popup menu, and
 * gives back the chosen value. The static pick decides between the two and turns either result
 * into an optional string. For the sheet, the constructor builds a card per option and records the
 * marked one, and applyColours styles the cards from _buttons and _marked to suit the theme. A
 * click passes the value to the enclosing sheet's dismiss, and pick resumes with it.
 */
#include "screens/profile/settings/option_picker_sheet.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/popup_menu.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Mouse events pass through the label to the button beneath, so a click on the text still chooses
// the card.
PlainLabel *passiveLabel(const QString &text, const QString &name)
{
    auto *label = new PlainLabel(text);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setWordWrap(true);
    return label;
}

// The same choice as a menu next to the row that opened it, in a wide window.
// Without the options' icons: a menu draws the check mark of the choice in
// force where an icon would stand.
QCoro::Task<std::optional<QString>> pickFromMenu(QWidget *anchor, QRect place, QList<PickerOption> options,
                                                 QString current)
{
    QList<PopupMenuItem> items;
    for (const PickerOption &option : options)
        items.append(PopupMenuItem{option.value, option.label, {}, option.value == current, option.description});
    QCoro::Task<std::optional<QString>> opening = PopupMenu::open(anchor, place, items);
    co_return co_await std::move(opening);
}

} // namespace

OptionPickerSheet::OptionPickerSheet(const QString &title, const QList<PickerOption> &options, const QString &current,
                                     QWidget *parent)
    : QWidget(parent), _options(options)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 24);
    column->setSpacing(10);
    auto *heading = new PlainLabel(title);
    heading->setObjectName(QStringLiteral("pickerTitle"));
    setFontStyle(heading, 18, QFont::Bold);
    column->addWidget(heading);
    column->addSpacing(4);

    for (int i = 0; i < options.size(); ++i) {
        const PickerOption &option = options.at(i);
        // Set before the card is filled, because the check mark further down is added only where i
        // equals _marked. With values a, b, c and current b, _marked becomes 1 and only the second
        // card gets one.
        if (option.value == current)
            _marked = i;
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("pickerOption"));
        button->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        if (!option.icon.isEmpty()) {
            auto *icon = new SvgIconView(option.icon, {24, 24});
            icon->setObjectName(QStringLiteral("pickerIcon"));
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(icon, 0, Qt::AlignVCenter);
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = passiveLabel(option.label, QStringLiteral("pickerLabel"));
        setFontStyle(label, 15, QFont::DemiBold);
        texts->addWidget(label);
        if (!option.description.isEmpty()) {
            auto *description = passiveLabel(option.description, QStringLiteral("pickerDescription"));
            setFontStyle(description, 12);
            texts->addWidget(description);
        }
        row->addLayout(texts, 1);
        if (i == _marked) {
            auto *check = new SvgIconView(QStringLiteral("assets/icons/check_circle.svg"), {22, 22});
            check->setObjectName(QStringLiteral("pickerCheck"));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(check, 0, Qt::AlignVCenter);
        }
        // QPushButton sizes itself from its own text and icon, both unset here, so the height its
        // layout needs is set by hand; otherwise the card could be too low for its labels.
        button->setMinimumHeight(row->sizeHint().height());
        // The handler outlives this loop and the list behind option, so it keeps its own copy of
        // the value.
        const QString value = option.value;
        connect(button, &QPushButton::clicked, this, [this, value] {
            if (BottomSheet *sheet = BottomSheet::of(this))
                sheet->dismiss(value);
        });
        _buttons.append(button);
        column->addWidget(button);
    }
    // Comes after the loop, since applyColours works through _buttons.
    followTheme(this, [this] { applyColours(); });
}

void OptionPickerSheet::applyColours()
{
    setTextColor(findChild<PlainLabel *>(QStringLiteral("pickerTitle")), &AppColors::textPrimary);
    for (int i = 0; i < _buttons.size(); ++i) {
        QAbstractButton *button = _buttons.at(i);
        const bool marked = i == _marked;
        // The tint is the accent at one tenth opacity. It goes into the style sheet as #AARRGGBB,
        // since the plain name() form would lose the alpha.
        QColor tint = AppColors::accent();
        tint.setAlphaF(0.1);
        // The selectors below match by object name, so they must stay the same as the names given
        // in the constructor.
        const QColor main = marked ? AppColors::accent() : AppColors::textPrimary();
        // The labels take their colours from the card's own style sheet: a palette given to them would be
        // put back to the one they had when the card's style sheet is applied again.
        button->setStyleSheet(QStringLiteral("QPushButton#pickerOption { background: %1; border: %2px solid %3;"
                                             " border-radius: 12px; text-align: left; }"
                                             " QLabel#pickerLabel { color: %4; }"
                                             " QLabel#pickerDescription { color: %5; }")
                                  .arg(marked ? tint.name(QColor::HexArgb) : AppColors::surface().name(),
                                       QString::number(marked ? 2 : 1),
                                       marked ? AppColors::accent().name() : AppColors::borderLight().name(),
                                       main.name(), AppColors::textSecondary().name()));
        // Cards without an icon and unmarked cards lack these views, hence the null tests. The
        // style sheet has no rule for them, so they are tinted by hand.
        if (auto *icon = button->findChild<SvgIconView *>(QStringLiteral("pickerIcon")))
            icon->setTint(main);
        if (auto *check = button->findChild<SvgIconView *>(QStringLiteral("pickerCheck")))
            check->setTint(AppColors::accent());
    }
}

QCoro::Task<std::optional<QString>> OptionPickerSheet::pick(QWidget *anchor, QString title, QList<PickerOption> options,
                                                            QString current)
{
    // A remembered place means the choice opens as a menu there; the title is not used in that
    // case.
    if (const std::optional<QRect> place = PointerMenus::takeOrigin(anchor)) {
        QCoro::Task<std::optional<QString>> picking = pickFromMenu(anchor, *place, options, current);
        co_return co_await std::move(picking);
    }
    auto *content = new OptionPickerSheet(title, options, current);
    BottomSheetOptions look;
    look.background = &AppColors::background;
    const QVariant chosen = co_await BottomSheet::open(anchor, content, look);
    // An invalid variant means the sheet closed without a choice. An option whose value is an
    // empty string still counts as chosen, because a variant holding it is valid.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}
