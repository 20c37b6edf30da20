/*
 * Builds the modal form for an announcement and turns a click on "发布" into a signal. The
 * constructor does all the work: it stacks the fields in one column, hands form and buttons to
 * layOutDialogFrame, then rewires the publish button. The input stays in the widgets, where the
 * opener reads it through the accessors.
 */
#include "screens/community/community_announcement_dialog.h"

#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/forms/toggle_switch.h"
#include "platform/ui/overlays/dialog_frame.h"
#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CommunityAnnouncementDialog::CommunityAnnouncementDialog(QWidget *parent)
    : QDialog(parent), _title(new QLineEdit), _content(new PlainTextField), _pin(new ToggleSwitch),
      _publish(new QPushButton(QStringLiteral("发布"), this)), _cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("announcementDialog"));
    setWindowTitle(QStringLiteral("发布公告"));
    setModal(true);
    auto *heading = new PlainLabel(QStringLiteral("发布公告"), this);
    setFontStyle(heading, 17, QFont::Bold);
    auto *form = new QWidget(this);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PlainLabel(QStringLiteral("标题 *")));
    _title->setMaxLength(titleLimit);
    column->addWidget(_title);
    auto *counter = new PlainLabel(QStringLiteral("0/%1").arg(titleLimit));
    setFontStyle(counter, 11);
    counter->setAlignment(Qt::AlignRight);
    // Both the limit and size() count UTF-16 units, so the counter stops at "200/200"; an emoji
    // outside the basic plane counts as two.
    connect(_title, &QLineEdit::textChanged, counter, [counter](const QString &text) {
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(titleLimit));
    });
    column->addWidget(counter);
    column->addWidget(new PlainLabel(QStringLiteral("内容")));
    // Room for four lines of text plus 18 pixels: a line spacing of 20 gives a height of 98.
    _content->setFixedHeight(_content->fontMetrics().lineSpacing() * 4 + 18);
    column->addWidget(_content);
    auto *pinRow = new QHBoxLayout;
    pinRow->addWidget(new PlainLabel(QStringLiteral("置顶")));
    pinRow->addStretch();
    pinRow->addWidget(_pin);
    column->addLayout(pinRow);
    form->setMinimumWidth(300);
    layOutDialogFrame(this, heading, form, _cancel, _publish);
    // Publishing waits for the server; only cancelling closes at once.
    disconnect(_publish, nullptr, this, nullptr);
    // Has to follow the disconnect, which drops all connections from this button to the dialog and
    // would take this one too.
    connect(_publish, &QPushButton::clicked, this, &CommunityAnnouncementDialog::publishRequested);
}
