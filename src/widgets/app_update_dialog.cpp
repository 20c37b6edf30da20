/*
 * Builds the update prompt in one of two shapes, chosen by forceUpdate at construction. An
 * optional update gets a button to put it off, a forced one a button to quit, and the pointer to
 * the other stays null. Choices leave as signals for the owner to act on, and only putting off
 * also closes the dialog. The overrides of reject and closeEvent keep a forced dialog open.
 */
#include "widgets/app_update_dialog.h"

#include "config/theme_palette.h"
#include "platform/ui/text/plain_label.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int maxBodyHeight = 320;
} // namespace

// The update button and the body start without parents; the layouts and the scroll area adopt them
// below.
AppUpdateDialog::AppUpdateDialog(const AppUpdateInfo &info, QWidget *parent)
    : QDialog(parent), _forced(info.forceUpdate),
      _update(new QPushButton(info.forceUpdate ? QStringLiteral("立即更新") : QStringLiteral("更新"))),
      _body(new QWidget)
{
    const QString title = _forced ? QStringLiteral("需要更新") : QStringLiteral("发现新版本");
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(320);
    auto *heading = new PlainLabel(title);
    setFontStyle(heading, 17, QFont::Bold);

    auto *lines = new QVBoxLayout(_body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    auto *version = new PlainLabel(QStringLiteral("最新版本：") + info.latestVersion.value_or(QStringLiteral("-")));
    // bodyText() finds the lines by this object name, so a label without it is missing from that
    // text.
    version->setObjectName(QStringLiteral("updateLine"));
    lines->addWidget(version);
    if (!info.releaseNotes.isEmpty()) {
        auto *notesHeading = new PlainLabel(QStringLiteral("更新内容"));
        notesHeading->setObjectName(QStringLiteral("updateLine"));
        setFontStyle(notesHeading, 15, QFont::Bold);
        lines->addWidget(notesHeading);
        for (const QString &note : info.releaseNotes) {
            auto *line = new PlainLabel(QStringLiteral("• ") + note);
            line->setObjectName(QStringLiteral("updateLine"));
            line->setWordWrap(true);
            lines->addWidget(line);
        }
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The body's layout is already filled here, so the scroll area and the size hint below see the
    // full content.
    scroll->setWidget(_body);
    scroll->setMaximumHeight(maxBodyHeight);
    // Short content is shown whole and long content scrolls: a hint of 90 gives a minimum of 90,
    // one of 500 gives 320.
    scroll->setMinimumHeight(qMin(maxBodyHeight, _body->sizeHint().height()));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    if (_forced) {
        _quit = new QPushButton(QStringLiteral("退出"));
        _quit->setFlat(true);
        // Push buttons in a QDialog are auto-default, so without this Enter could trigger quitting
        // instead of the update.
        _quit->setAutoDefault(false);
        buttons->addWidget(_quit);
        connect(_quit, &QPushButton::clicked, this, &AppUpdateDialog::quitChosen);
    } else {
        _later = new QPushButton(QStringLiteral("稍后"));
        _later->setFlat(true);
        _later->setAutoDefault(false);
        buttons->addWidget(_later);
        connect(_later, &QPushButton::clicked, this, [this] {
            // Emitted before closing, so the owner hears the choice ahead of the dialog's finished
            // signal.
            Q_EMIT laterChosen();
            QDialog::reject();
        });
    }
    _update->setProperty("role", QStringLiteral("primary"));
    _update->setMinimumHeight(40);
    _update->setMinimumWidth(96);
    buttons->addWidget(_update);
    connect(_update, &QPushButton::clicked, this, &AppUpdateDialog::updateChosen);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(scroll);
    layout->addLayout(buttons);
}

// Reads the labels themselves, so the result is the text on display. With two notes it has four
// lines: the version, the notes heading and one for each note.
QString AppUpdateDialog::bodyText() const
{
    QStringList lines;
    for (PlainLabel *line : _body->findChildren<PlainLabel *>(QStringLiteral("updateLine")))
        lines << line->text();
    return lines.join(QLatin1Char('\n'));
}

// QDialog turns Escape into reject(), so doing nothing here is what keeps a forced dialog up.
void AppUpdateDialog::reject()
{
    if (!_forced)
        QDialog::reject();
}

void AppUpdateDialog::closeEvent(QCloseEvent *event)
{
    if (_forced) {
        event->ignore();
        return;
    }
    // The base class closes through reject(), so laterChosen is not emitted on this path.
    QDialog::closeEvent(event);
}
