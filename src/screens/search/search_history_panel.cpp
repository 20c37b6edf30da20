/*
 * Shows the recent searches as a list, or an empty state when there are none. The panel feeds the
 * list itself: row 0 is the header, row 1 its divider, and the entries follow. Taps, removals and
 * the clear request leave as signals, and the entries change only through setEntries.
 */
#include "screens/search/search_history_panel.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/search/section_header_row.h"
#include "screens/search/tap_row.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/list_page_body.h"
#include "widgets/thin_divider.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

enum RowKind { headerKind, dividerKind, entryKind };
constexpr int leadingRows = 2; // the header and its divider

const QString historyIcon = QStringLiteral("assets/icons/history.svg");

// One recent search: the icon, the text and the button that removes it.
class HistoryEntryRow : public TapRow {
public:
    HistoryEntryRow() : _icon(new SvgIconView(historyIcon, QSize(20, 20))), _text(new ElidedLabel)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 8, 10);
        row->setSpacing(12);
        row->addWidget(_icon);
        row->addWidget(_text, 1);
        remove = new QToolButton;
        remove->setToolTip(QStringLiteral("删除"));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        row->addWidget(remove);
        // The close icon is a pixmap drawn in one colour, so a new theme needs it drawn again, not
        // just a new palette.
        followTheme(this, [this] {
            _icon->setTint(AppColors::textSecondary());
            remove->setIcon(QIcon(
                SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), QSize(16, 16), AppColors::textTertiary())));
            QPalette palette = _text->palette();
            palette.setColor(QPalette::WindowText, AppColors::textPrimary());
            _text->setPalette(palette);
        });
    }

    void bind(const QString &text, std::function<void()> onTap)
    {
        _text->setText(text);
        setOnTap(std::move(onTap));
    }

    ElidedLabel *text() const { return _text; }

    QToolButton *remove;

private:
    SvgIconView *_icon;
    ElidedLabel *_text;
};

} // namespace

SearchHistoryPanel::SearchHistoryPanel(QWidget *parent) : QWidget(parent), _body(new ListPageBody)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_body);
    setEntries({});
}

SearchHistoryPanel::~SearchHistoryPanel()
{
    // There may be no list. If there is one, it is a child that outlives this panel's own members
    // during destruction, so it is detached first.
    if (LazyListView *shown = _body->list())
        shown->setAdapter(nullptr);
}

void SearchHistoryPanel::setEntries(const QStringList &entries)
{
    _entries = entries;
    if (_entries.isEmpty()) {
        // An empty state already on show is kept instead of being built again.
        if (_body->kind() != QLatin1String("empty"))
            _body->show(new EmptyStateWidget(historyIcon, QStringLiteral("暂无搜索记录")), QStringLiteral("empty"));
        return;
    }
    _body->showList(this, 44, {});
    // A click on a recent search leaves the focus in the search field: taking
    // it would end search mode, and remove this panel, before the release.
    _body->list()->setFocusPolicy(Qt::TabFocus);
}

QString SearchHistoryPanel::kind() const
{
    return _body->kind();
}

LazyListView *SearchHistoryPanel::list() const
{
    return _body->list();
}

int SearchHistoryPanel::count() const
{
    // Three entries make five rows. Without entries the count is 0, so the header does not stand
    // alone.
    return _entries.isEmpty() ? 0 : leadingRows + static_cast<int>(_entries.size());
}

int SearchHistoryPanel::kindOf(int index) const
{
    return index == 0 ? headerKind : index == 1 ? dividerKind : entryKind;
}

QWidget *SearchHistoryPanel::createRow(int kind)
{
    switch (kind) {
    case headerKind: {
        auto *header = new SectionHeaderRow;
        // Bound here once, since the header's text and action do not depend on the entries;
        // bindRow skips it.
        header->bind(QStringLiteral("最近搜索"), QStringLiteral("清除全部"), [this] { Q_EMIT clearAllRequested(); });
        return header;
    }
    case dividerKind:
        return new ThinDivider;
    default: {
        auto *row = new HistoryEntryRow;
        // Connected once for the life of the row. The index is read from the property at the
        // click, because the row may have been bound to another entry since; capturing it here
        // would keep an old one.
        connect(row->remove, &QToolButton::clicked, this,
                [this, row] { Q_EMIT entryRemoved(row->property("entryIndex").toInt()); });
        return row;
    }
    }
}

void SearchHistoryPanel::bindRow(QWidget *row, int index)
{
    if (kindOf(index) != entryKind)
        return;
    // List row 4 is entry 2. Both the removal button and the tap report this entry index, not the
    // row's index.
    const int entry = index - leadingRows;
    row->setProperty("entryIndex", entry);
    // Each bind replaces the tap handler, so it can capture the entry directly.
    static_cast<HistoryEntryRow *>(row)->bind(_entries.at(entry), [this, entry] { Q_EMIT entryTapped(entry); });
}
