/*
 * Turns community members into list lines and builds two sheets from them: a searchable picker and
 * a read-only list of who is online. The picker keeps the full list in _members and the current
 * matches in _shown; each change of the search text refills _shown and the list widget together,
 * so that a row number means the same member in both. Clicks and the keyboard meet in choose,
 * which closes the enclosing BottomSheet with the member's user id as its result.
 */
#include "screens/community/community_chat_member_sheets.h"

#include "config/theme_palette.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/input/field_list_choice.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/theme/theme_follower.h"
#include "utils/image_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel *titleLabel(const QString &text)
{
    auto *title = new QLabel(text);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    return title;
}

// One member line: avatar, name, and a second line under it; an optional green dot at the end.
QWidget *memberLine(const CommunityMember &member, const QString &second, bool onlineDot)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(12);
    const QString name = CommunityChatMembers::memberName(member);
    // A member without user data has no picture address, so the avatar shows the first character
    // of the fallback name.
    row->addWidget(CommunityChatMembers::avatar(name, member.user ? member.user->avatarUrl : std::nullopt));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameLabel = new QLabel(name);
    // By default QLabel detects rich text by itself; plain text makes a name such as "<b>x</b>"
    // appear as written.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setObjectName(QStringLiteral("memberName"));
    auto *secondLabel = new QLabel(second);
    secondLabel->setTextFormat(Qt::PlainText);
    secondLabel->setObjectName(QStringLiteral("memberRole"));
    setTextColor(secondLabel, &AppColors::textTertiary);
    texts->addWidget(nameLabel);
    texts->addWidget(secondLabel);
    // The stretch gives the texts all the spare width, which pushes the dot to the right edge.
    row->addLayout(texts, 1);
    if (onlineDot) {
        auto *dot = new QLabel;
        dot->setFixedSize(8, 8);
        // A radius of 4 is half the 8-pixel side, which makes the square a circle.
        dot->setStyleSheet(QStringLiteral("background: #00BA7C; border-radius: 4px;"));
        row->addWidget(dot);
    }
    return line;
}

// Constructing the item with the list appends it. The row takes its height from the item, not from
// the widget laid over it, so the line's size hint has to be copied. The list owns the line from
// then on and deletes it when it is cleared.
void addLine(QListWidget *list, QWidget *line)
{
    auto *item = new QListWidgetItem(list);
    item->setSizeHint(line->sizeHint());
    list->setItemWidget(item, line);
}

QListWidget *memberList()
{
    auto *list = new QListWidget;
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // The divider colour is written into the style sheet as a fixed value, so the sheet is set
    // again whenever the theme changes.
    followTheme(list, [list] {
        list->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid %1; }")
                                .arg(AppColors::borderDivider().name()));
    });
    return list;
}

} // namespace

// Names of blanks count as missing: display name "  " with user name "amy" gives "amy". A member
// with id 7 and neither name, or no user data, becomes "用户7".
QString CommunityChatMembers::memberName(const CommunityMember &member)
{
    if (member.user) {
        const QString display = member.user->displayName.value_or(QString()).trimmed();
        if (!display.isEmpty())
            return display;
        const QString user = member.user->username.trimmed();
        if (!user.isEmpty())
            return user;
    }
    return QStringLiteral("用户") + QString::number(member.userId);
}

QString CommunityChatMembers::roleLabel(const QString &role)
{
    if (role == QLatin1String("owner"))
        return QStringLiteral("创始人");
    if (role == QLatin1String("admin"))
        return QStringLiteral("管理员");
    // An empty or unknown role ends here too, so a new role shows as an ordinary member until it
    // gets its own case.
    return QStringLiteral("成员");
}

// Keeps the order of the input. The query " AM " becomes "am" and finds "Amy"; "12" also finds
// user id 312, since the id is matched as text. A blank query keeps everyone, and a member without
// user data can be found only by id.
QList<CommunityMember> CommunityChatMembers::filter(const QList<CommunityMember> &members, const QString &query)
{
    const QString q = query.trimmed().toLower();
    QList<CommunityMember> shown;
    for (const CommunityMember &member : members) {
        const QString display = member.user ? member.user->displayName.value_or(QString()).toLower() : QString();
        const QString user = member.user ? member.user->username.toLower() : QString();
        if (q.isEmpty() || display.contains(q) || user.contains(q) || QString::number(member.userId).contains(q))
            shown.append(member);
    }
    return shown;
}

QWidget *CommunityChatMembers::avatar(const QString &name, const std::optional<QString> &avatarUrl)
{
    auto *view = new AvatarView(20);
    view->setObjectName(QStringLiteral("memberAvatar"));
    view->setName(name);
    const QUrl url(ImageUtils::resolveUrl(avatarUrl));
    // The scheme is tested on the resolved address, the one that would be loaded. The emptiness
    // test uses the raw value, so a missing address never counts as a picture, whatever it
    // resolves to.
    const bool remote = avatarUrl && !avatarUrl->isEmpty()
                        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (remote)
        view->setUrl(url);
    return view;
}

MentionPickerSheet::MentionPickerSheet(QList<CommunityMember> members, QWidget *parent)
    : QWidget(parent), _members(std::move(members)), _search(new QLineEdit), _list(memberList()),
      _noMatch(new QLabel(QStringLiteral("没有找到成员")))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->addWidget(titleLabel(QStringLiteral("@ 提及成员")));
    _search->setPlaceholderText(QStringLiteral("搜索成员"));
    _search->setClearButtonEnabled(true);
    column->addWidget(_search);
    _list->setMaximumHeight(360);
    column->addWidget(_list);
    _noMatch->setAlignment(Qt::AlignCenter);
    column->addWidget(_noMatch);
    connect(_search, &QLineEdit::textChanged, this, &MentionPickerSheet::applyFilter);
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(_list->row(item)); });
    // The keyboard picks from the search field: ↑ and ↓ move the marked member, Enter takes it.
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on a row leaves the focus in the search field, so typing and the arrow keys go on
    // working.
    _list->setFocusPolicy(Qt::NoFocus);
    // The callbacks read _shown at the time of the key press, so they stay right after the search
    // has changed the rows.
    _keys = new FieldListChoice(_search, {.count = [this] { return int(_shown.size()); },
                                          .mark = [this](int row) { _list->setCurrentRow(row); },
                                          .take = [this](int row) { choose(row); }});
    setFocusProxy(_search);
    // Fills the list for the first time with every member. It has to come after _keys is created,
    // because applyFilter uses it without a null check.
    applyFilter(QString());
}

// Refills in a fixed order: _shown first, then the rows built from it, and the mark last, because
// a row can only be marked once it exists. Clearing the list also deletes the old line widgets.
// The list and the "no match" label are shown in turn, never together.
void MentionPickerSheet::applyFilter(const QString &query)
{
    _shown = CommunityChatMembers::filter(_members, query);
    _list->clear();
    for (const CommunityMember &member : std::as_const(_shown))
        addLine(_list, memberLine(member, CommunityChatMembers::roleLabel(member.role), false));
    _list->setVisible(!_shown.isEmpty());
    _noMatch->setVisible(_shown.isEmpty());
    _keys->markFirst();
}

void MentionPickerSheet::choose(int row)
{
    // With no matches _shown is empty, so any row is refused here and the sheet stays open.
    if (row < 0 || row >= _shown.size())
        return;
    // The id travels in a QVariant with the type of userId, and the code that opened the sheet has
    // to read it back as that type. Outside a BottomSheet a choice does nothing.
    if (BottomSheet *sheet = BottomSheet::of(this))
        sheet->dismiss(QVariant::fromValue(_shown.at(row).userId));
}

// The members are read once to build the lines and are not stored, so later changes of who is
// online do not reach an open sheet.
OnlineMembersSheet::OnlineMembersSheet(const QList<CommunityMember> &online, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->addWidget(titleLabel(QStringLiteral("在线成员 (%1)").arg(online.size())));
    if (online.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("暂无在线成员"));
        none->setObjectName(QStringLiteral("noneOnline"));
        none->setAlignment(Qt::AlignCenter);
        setTextColor(none, &AppColors::textTertiary);
        column->addWidget(none);
        // With nobody online the title reads "(0)" and the sheet ends with the label; no list is
        // created.
        return;
    }
    QListWidget *list = memberList();
    list->setObjectName(QStringLiteral("onlineList"));
    // The list keeps memberList's NoSelection and has no click handler, so these rows are for
    // reading only.
    for (const CommunityMember &member : online)
        addLine(list, memberLine(member, CommunityChatMembers::roleLabel(member.role), true));
    column->addWidget(list);
}
