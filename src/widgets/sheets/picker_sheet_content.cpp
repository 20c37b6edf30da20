/*
 * Lays out a search field above a list of topics or users and redraws the list whenever the search
 * object's state changes. Typing starts a search, the new state triggers render, and render
 * replaces the rows. The field keeps the keyboard focus while a helper moves a mark through the
 * rows and clicks the marked one, so keys and mouse end in the same selected signal.
 */
#include "widgets/sheets/picker_sheet_content.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/field_list_choice.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "utils/image_utils.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A row of the list: the whole row takes the click. The row the keys would
// take is drawn marked.
class PickerRow : public QAbstractButton {
public:
    explicit PickerRow(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // With the fixed vertical policy this hint sets the row's height, which the minimum raises to
    // at least 60.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 60); }
    void setMarked(bool marked)
    {
        _marked = marked;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An idle row paints nothing and lets the sheet show through; its labels are child widgets
        // and paint themselves.
        if (!isDown() && !underMouse() && !_marked)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::selectionHighlight());
    }

private:
    bool _marked = false;
};

// Fills the row and hands the same one back. The labels are created without a parent and pass to
// the row with its layout. An empty subtitle adds no label, which leaves the title alone beside
// the leading widget.
QWidget *titled(PickerRow *row, QWidget *leading, const QString &title, const QString &subtitle)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(leading);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new PlainLabel(title);
    titleLabel->setObjectName(QStringLiteral("picker_row_title"));
    setFontStyle(titleLabel, 15, QFont::DemiBold);
    setTextColor(titleLabel, &AppColors::textPrimary);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *subtitleLabel = new PlainLabel(subtitle);
        subtitleLabel->setObjectName(QStringLiteral("picker_row_subtitle"));
        setFontStyle(subtitleLabel, 13);
        setTextColor(subtitleLabel, &AppColors::textSecondary);
        texts->addWidget(subtitleLabel);
    }
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

PickerSheetContent::PickerSheetContent(bool isTopic, QWidget *parent)
    : QWidget(parent), _isTopic(isTopic),
      _search(new MentionTopicSearch(isTopic ? MentionTopicSearch::Mode::Topics : MentionTopicSearch::Mode::Mentions,
                                     this)),
      _title(new PlainLabel(isTopic ? QStringLiteral("选择话题") : QStringLiteral("选择好友"))),
      _searchField(new QLineEdit), _spinner(new ProgressRing(nullptr, 28, 3)), _scroll(new QScrollArea),
      _list(new QWidget), _listLayout(new QVBoxLayout(_list))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 4, 16, 12);
    header->setSpacing(8);
    header->addWidget(
        new SvgIconView(isTopic ? QStringLiteral("assets/icons/tag.svg") : QStringLiteral("assets/icons/at.svg"),
                        QSize(22, 22), AppColors::accent()));
    setFontStyle(_title, 17, QFont::Bold);
    header->addWidget(_title, 1);
    layout->addLayout(header);

    _searchField->setObjectName(QStringLiteral("picker_search_field"));
    _searchField->setPlaceholderText(isTopic ? QStringLiteral("搜索话题...") : QStringLiteral("搜索好友..."));
    _searchField->setClearButtonEnabled(true);
    _searchIcon = _searchField->addAction(QIcon(), QLineEdit::LeadingPosition);
    _searchIcon->setToolTip(QStringLiteral("搜索"));
    _searchField->setMinimumHeight(40);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 12);
    searchRow->addWidget(_searchField);
    layout->addLayout(searchRow);

    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("picker_divider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    _listLayout->setContentsMargins(0, 4, 0, 4);
    _listLayout->setSpacing(0);
    // The trailing stretch keeps a short list at the top; render inserts its rows in front of it.
    _listLayout->addStretch(1);
    _scroll->setWidget(_list);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(_scroll, 1);
    // The spinner's row has the same stretch as the list, and render shows only one of the two, so
    // the spinner takes the list's place while loading.
    auto *spinnerRow = new QHBoxLayout;
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(_spinner);
    spinnerRow->addStretch(1);
    layout->addLayout(spinnerRow, 1);

    // The helper knows rows only by index, so the row list must match what is on screen. Taking a
    // row clicks it, which runs the same handler as the mouse.
    _keys = new FieldListChoice(_searchField,
                                {.count = [this] { return int(_rows.size()); },
                                 .mark = [this](int row) { markRow(row); },
                                 .take = [this](int row) { static_cast<QAbstractButton *>(_rows.at(row))->click(); }});
    connect(_search, &StateNotifierBase::stateChanged, this, &PickerSheetContent::render);
    connect(_searchField, &QLineEdit::textChanged, this,
            [this](const QString &text) { startDetached(_search->search(text), QStringLiteral("picker search")); });
    followTheme(this, [this, divider] {
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::borderDivider().name()));
        applyColours();
    });
    // Must come after the key helper is created, because render uses it. The state connection is
    // already made, so changes caused by loading the suggestions also reach render.
    render();
    startDetached(_search->loadRecommendations(), QStringLiteral("picker suggestions"));
}

// These colours are written into style strings and a pixmap, which do not follow the theme by
// themselves, so they are made again on each theme change.
void PickerSheetContent::applyColours()
{
    setTextColor(_title, &AppColors::textPrimary);
    _searchField->setStyleSheet(QStringLiteral("QLineEdit#picker_search_field { border: none; border-radius: 20px;"
                                               " padding: 0 10px; background: %1; color: %2; font-size: 15px; }")
                                    .arg(AppColors::surface().name(), AppColors::textPrimary().name()));
    _searchIcon->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/search.svg"), QSize(18, 18),
                                               AppColors::textSecondary(), devicePixelRatioF())));
    _spinner->setColor(AppColors::accent());
    _list->setStyleSheet(QStringLiteral("background: transparent;"));
}

void PickerSheetContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is requested on the next turn of the event loop, after the show has been handled. The
    // field is the timer's context, so nothing runs if it is destroyed first.
    QTimer::singleShot(0, _searchField, [field = _searchField] { field->setFocus(Qt::PopupFocusReason); });
}

QWidget *PickerSheetContent::topicRow(const Topic &topic)
{
    auto *row = new PickerRow;
    auto *badge = new QWidget;
    badge->setFixedSize(40, 40);
    QColor wash = AppColors::accent();
    wash.setAlphaF(0.12);
    // The ARGB form keeps the transparency set above; the default form of the name would drop it
    // and give a solid badge.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(wash.name(QColor::HexArgb)));
    auto *badgeLayout = new QHBoxLayout(badge);
    // The margins fit the icon exactly: 9 + 22 + 9 = 40.
    badgeLayout->setContentsMargins(9, 9, 9, 9);
    badgeLayout->addWidget(new SvgIconView(QStringLiteral("assets/icons/tag.svg"), QSize(22, 22), AppColors::accent()));
    // A topic with 12 posts gets a line with that number, while one with 0 gets no second line.
    const QString subtitle =
        topic.postCount >= 1 ? QString::number(topic.postCount) + QStringLiteral(" 条帖子") : QString();
    titled(row, badge, QLatin1Char('#') + topic.name, subtitle);
    // Copied because the handler outlives the reference into the search state. The signal carries
    // the bare name, without the "#" shown in the title.
    const QString name = topic.name;
    connect(row, &QAbstractButton::clicked, this, [this, name] { Q_EMIT selected(name); });
    return row;
}

QWidget *PickerSheetContent::userRow(const User &user)
{
    auto *row = new PickerRow;
    // A missing or empty display name gives way to the user name. Whatever the title shows, a
    // click emits the user name.
    const QString title = user.displayName && !user.displayName->isEmpty() ? *user.displayName : user.username;
    titled(row, ImageUtils::buildAvatar(user, 20), title, QLatin1Char('@') + user.username);
    const QString username = user.username;
    connect(row, &QAbstractButton::clicked, this, [this, username] { Q_EMIT selected(username); });
    return row;
}

// Rebuilds the list from the current state instead of comparing it with the old one, so row
// pointers must not be kept across a call.
void PickerSheetContent::render()
{
    const MentionTopicSearchState &state = _search->state();
    _spinner->setVisible(state.loading);
    _scroll->setVisible(!state.loading);
    for (QWidget *row : std::as_const(_rows))
        row->deleteLater();
    // The old rows live until control returns to the event loop, so the list is emptied at once to
    // keep the key helper from reaching them.
    _rows.clear();
    _keys->markFirst();
    if (state.loading)
        return;
    int position = 0;
    if (_isTopic) {
        for (const Topic &topic : state.topics)
            _rows.append(topicRow(topic));
    } else {
        for (const User &user : state.users)
            _rows.append(userRow(user));
    }
    // Positions count up from 0, which keeps the results in order and ahead of the stretch.
    for (QWidget *row : std::as_const(_rows))
        _listLayout->insertWidget(position++, row);
    // The helper's callbacks read the row list, so the first row can be marked only after it is
    // filled.
    _keys->markFirst();
}

void PickerSheetContent::markRow(int marked)
{
    // The cast holds because topicRow and userRow, which fill this list, both create a PickerRow.
    // Visiting each row also clears the previous mark.
    for (int row = 0; row < _rows.size(); ++row)
        static_cast<PickerRow *>(_rows.at(row))->setMarked(row == marked);
    // A negative index clears the marks without scrolling; any other must be a valid row.
    if (marked >= 0)
        _scroll->ensureWidgetVisible(_rows.at(marked), 0, 0);
}
