/*
 * Builds a page with three buttons above one exchangeable content area and draws that area from
 * three fields: _loading, _error and _snapshot. _refresh() changes the fields around an awaited
 * collection and calls showState() before and after it; showState() discards the old content and
 * builds a ring, an error box, or the cards with the report. The test button's coroutine ends in
 * the same _refresh(), while copying formats the stored snapshot without collecting again. The
 * coroutines that await hold a QPointer to the screen and check it before touching members again,
 * because the screen can be closed meanwhile.
 */
#include "screens/profile/settings/push_diagnostics_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/system/clipboard_text.h"
#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/input/refresh_keys.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "services/notifications/local_notification_service.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One width for the keys of all rows, so that the values line up from card to card.
constexpr int labelColumnWidth = 154;

// The colours end up inside a pixmap and a style sheet string, which do not follow the palette, so
// both are made inside the theme callback. The radius of 20 is half the fixed height of 40 and
// gives round ends.
QPushButton *actionButton(const QString &text, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    followTheme(button, [button, icon] {
        button->setIcon(QIcon(SvgIcon::pixmap(icon, QSize(18, 18), AppColors::accent(), button->devicePixelRatioF())));
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 20px; color: %2; "
                           "background: transparent; padding: 0 12px; }"
                           "QPushButton:disabled { color: %3; }")
                .arg(AppColors::borderLight().name(), AppColors::accent().name(), AppColors::textTertiary().name()));
    });
    return button;
}

} // namespace

// The service is kept as a reference, so one passed in must outlive the screen. An empty sendTest
// converts to false and is replaced by the local notification service's own test.
PushDiagnosticsScreen::PushDiagnosticsScreen(QWidget *parent, const PushDiagnosticsService *service, SendTest sendTest)
    : QWidget(parent), _service(service ? *service : PushDiagnosticsService::instance()),
      _sendTest(sendTest ? std::move(sendTest)
                         : SendTest([] { return LocalNotificationService::instance().showTestNotification(); }))
{
    setObjectName(QStringLiteral("pushDiagnosticsScreen"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto *body = new ScrollingFormColumn(QMargins(16, 12, 16, 24), false);
    QVBoxLayout *column = body->column();
    column->setSpacing(12);

    auto *note =
        new PlainLabel(QStringLiteral("卡沃 WebSocket 仅在前台连接；后台或被结束后由厂商推送送达。此页面只展示投递健康"
                                      "状态，不展示消息内容。"));
    note->setWordWrap(true);
    setFontStyle(note, 12);
    column->addWidget(note);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _refreshButton = actionButton(QStringLiteral("刷新诊断"), QStringLiteral("assets/icons/history.svg"), this);
    _copyButton = actionButton(QStringLiteral("复制诊断信息"), QStringLiteral("assets/icons/description.svg"), this);
    buttons->addWidget(_refreshButton, 1);
    buttons->addWidget(_copyButton, 1);
    column->addLayout(buttons);
    _testButton =
        actionButton(QStringLiteral("发送通知测试"), QStringLiteral("assets/icons/notifications_outlined.svg"), this);
    column->addWidget(_testButton);
    connect(_refreshButton, &QPushButton::clicked, this,
            [this] { startDetached(_refresh(), QStringLiteral("push diagnostics")); });
    connect(_copyButton, &QPushButton::clicked, this,
            [this] { startDetached(_copy(), QStringLiteral("copy push diagnostics")); });
    connect(_testButton, &QPushButton::clicked, this,
            [this] { startDetached(_sendTestNotification(), QStringLiteral("test notification")); });

    // showState() adds its widget to this inner layout, so new content lands between the buttons
    // and the final stretch however often it is replaced.
    _content = new QVBoxLayout;
    _content->setSpacing(12);
    column->addLayout(_content);
    column->addStretch(1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new AppBar(QStringLiteral("推送诊断"), this));
    page->addWidget(body, 1);
    followTheme(this, [this, note] {
        QPalette shown = palette();
        shown.setColor(QPalette::Window, AppColors::background());
        setPalette(shown);
        setTextColor(note, &AppColors::textSecondary);
    });
    // Must stay after the buttons and _content are created: a QCoro task runs at once up to its
    // first suspension, so showState() already uses them within this call.
    startDetached(_refresh(), QStringLiteral("push diagnostics"));
    RefreshKeys::setRefreshAction(this, [this] { startDetached(_refresh(), QStringLiteral("push diagnostics")); });
}

// Clears the old error but leaves _snapshot alone until a new one has arrived, so copying still
// works while a collection runs and after one that failed.
QCoro::Task<> PushDiagnosticsScreen::_refresh()
{
    _loading = true;
    _error.reset();
    showState();
    // The screen may be deleted while the collection is awaited. The pointer then reads null, and
    // both the normal path and the handler leave without touching a member.
    QPointer<PushDiagnosticsScreen> self(this);
    const PushDiagnosticsService *service = &_service;
    try {
        auto collecting = service->collect();
        PushDiagnosticsSnapshot collected = co_await std::move(collecting);
        if (!self)
            co_return;
        _snapshot = std::move(collected);
    } catch (...) {
        if (!self)
            co_return;
        // Has to be called inside the handler, where the exception is still the current one.
        _error = currentExceptionText();
    }
    // Reset before drawing, because showState() looks at _loading first and would show the ring
    // again.
    _loading = false;
    showState();
}

// Formats the snapshot with the same function as the report on the page, so both texts agree.
// Nothing is awaited here, so the screen needs no guard.
QCoro::Task<> PushDiagnosticsScreen::_copy()
{
    if (!_snapshot)
        co_return;
    copyTextToClipboard(PushDiagnosticsService::format(*_snapshot));
    SnackBarHost::of(this).show(SnackBarRequest{QStringLiteral("诊断信息已复制")});
}

QCoro::Task<> PushDiagnosticsScreen::_sendTestNotification()
{
    QPointer<PushDiagnosticsScreen> self(this);
    // A copy in the coroutine frame keeps the callable and what it captured alive during the wait,
    // even if the screen and its _sendTest are destroyed.
    const SendTest sendTest = _sendTest;
    bool shown = false;
    try {
        auto sending = sendTest();
        shown = co_await std::move(sending);
    } catch (...) {
        // A test that throws counts as one that was not shown; the user gets the same message for
        // both.
        shown = false;
    }
    if (!self)
        co_return;
    // Collects again whatever the test returned, and before the message, so that the hint to look
    // at the diagnostics points to fresh entries.
    auto refreshing = _refresh();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    SnackBarHost::of(this).show(
        SnackBarRequest{shown ? QStringLiteral("已发送通知测试") : QStringLiteral("通知测试未发出，请查看诊断")});
}

// Draws the page from the fields, in the order loading, error, snapshot. After a good collection
// followed by a failed one, both _error and _snapshot are set: the error is shown, yet the copy
// button stays enabled.
void PushDiagnosticsScreen::showState()
{
    _refreshButton->setEnabled(!_loading);
    _copyButton->setEnabled(_snapshot.has_value());
    _testButton->setEnabled(!_loading);
    // Deleting the widget also takes it out of the _content layout. The pointer is cleared because
    // a state with neither error nor snapshot builds no replacement.
    delete _shown;
    _shown = nullptr;
    if (_loading) {
        auto *ring = new ProgressRing(nullptr, 28, 3);
        ring->setObjectName(QStringLiteral("diagnosticsLoading"));
        ring->setColor(AppColors::accent());
        _shown = new QWidget;
        auto *centre = new QHBoxLayout(_shown);
        centre->setContentsMargins(0, 24, 0, 24);
        centre->addWidget(ring, 0, Qt::AlignCenter);
    } else if (_error) {
        _shown = _buildError(*_error);
    } else if (_snapshot) {
        _shown = new QWidget;
        auto *cards = new QVBoxLayout(_shown);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(12);
        const PushDiagnosticsSnapshot &s = *_snapshot;
        cards->addWidget(_buildSection(QStringLiteral("设备与通知"), s.device));
        cards->addWidget(_buildSection(QStringLiteral("阿里云推送"), s.aliyunPush));
        cards->addWidget(_buildSection(QStringLiteral("华为厂商推送"), s.huaweiVendor));
        cards->addWidget(_buildSection(QStringLiteral("阿里云原生回调"), s.aliyunNative));
        cards->addWidget(_buildSection(PushDiagnosticsService::webSocketTitle, s.webSocket));
        cards->addWidget(_buildSection(QStringLiteral("通知权限测试"), s.localNotification));
        cards->addWidget(_buildRawText(PushDiagnosticsService::format(s)));
    }
    if (_shown)
        _content->addWidget(_shown);
}

// Missing entries give a card with just its title and divider, so the section still appears. The
// style rule names the card's object name to keep border and background off the labels inside.
QWidget *PushDiagnosticsScreen::_buildSection(const QString &title, const std::optional<DiagnosticEntries> &entries)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("diagnosticsSection"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#diagnosticsSection { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(AppColors::surface().name(), AppColors::borderLight().name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *heading = new PlainLabel(title);
    heading->setObjectName(QStringLiteral("diagnosticsSectionTitle"));
    setFontStyle(heading, 15, QFont::Bold);
    setTextColor(heading, &AppColors::textPrimary);
    column->addWidget(heading);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::borderLight().name()));
    column->addWidget(divider);
    for (const auto &[key, value] : entries.value_or(DiagnosticEntries{})) {
        const QString text = PushDiagnosticsService::textOf(value);
        // Entries whose text is empty get no row, so no key stands there without a value.
        if (!text.isEmpty())
            column->addWidget(_buildRow(key, text));
    }
    return card;
}

// The key must be added before the value: shownSections() takes the row's first label as the key
// and the second as the value.
QWidget *PushDiagnosticsScreen::_buildRow(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("diagnosticsRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *key = new PlainLabel(label);
    key->setFixedWidth(labelColumnWidth);
    key->setWordWrap(true);
    setFontStyle(key, 12);
    setTextColor(key, &AppColors::textSecondary);
    line->addWidget(key, 0, Qt::AlignTop);
    auto *shown = new PlainLabel(value);
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFontStyle(shown, 12);
    setTextColor(shown, &AppColors::textPrimary);
    line->addWidget(shown, 1);
    return row;
}

QWidget *PushDiagnosticsScreen::_buildError(const QString &text)
{
    auto *box = new PlainLabel(text);
    box->setObjectName(QStringLiteral("diagnosticsError"));
    box->setWordWrap(true);
    box->setStyleSheet(QStringLiteral("#diagnosticsError { color: #F44336; border: 1px solid #F44336; "
                                      "border-radius: 10px; padding: 12px; }"));
    return box;
}

QWidget *PushDiagnosticsScreen::_buildRawText(const QString &report)
{
    auto *text = new PlainTextField(report);
    text->setObjectName(QStringLiteral("diagnosticsReport"));
    text->setReadOnly(true);
    // Set after setReadOnly(), which resets these flags to mouse selection alone; the other order
    // would lose selection by keyboard.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(12);
    text->setFont(mono);
    text->setMinimumHeight(320);
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 10px; color: %2; "
                                       "background: transparent; }")
                            .arg(AppColors::borderLight().name(), AppColors::textPrimary().name()));
    return text;
}

// Reads the widgets back instead of the snapshot, so it tells what is really on the page. A card
// "A" with the key "b" and the value "1" gives {"A", "b: 1"}; while the ring or an error is shown
// the list is empty.
QList<QStringList> PushDiagnosticsScreen::shownSections() const
{
    QList<QStringList> sections;
    if (!_shown)
        return sections;
    for (QWidget *card : _shown->findChildren<QWidget *>(QStringLiteral("diagnosticsSection"))) {
        // Used without a null check because _buildSection() gives its cards this title; renaming
        // the object there would break this line.
        QStringList lines{card->findChild<QLabel *>(QStringLiteral("diagnosticsSectionTitle"))->text()};
        for (QWidget *row : card->findChildren<QWidget *>(QStringLiteral("diagnosticsRow"))) {
            const QList<QLabel *> labels = row->findChildren<QLabel *>();
            lines.append(labels.at(0)->text() + QStringLiteral(": ") + labels.at(1)->text());
        }
        sections.append(lines);
    }
    return sections;
}

// Returns an empty string while loading or after an error, since the report field exists only
// beside the cards.
QString PushDiagnosticsScreen::shownReport() const
{
    auto *report = _shown ? _shown->findChild<QPlainTextEdit *>(QStringLiteral("diagnosticsReport")) : nullptr;
    return report ? report->toPlainText() : QString();
}
