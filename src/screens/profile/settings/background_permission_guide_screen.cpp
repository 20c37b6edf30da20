/*
 * Lays out a guide page: an app bar above a scrolling column with an introduction, two numbered
 * steps, a button and a footnote. The button starts openAppSettings(), which awaits the callback
 * chosen in the constructor and swallows its failures. Colours are applied in followTheme()
 * callbacks, one for the page and one per step card, so the widgets are built first and coloured
 * afterwards.
 */
#include "screens/profile/settings/background_permission_guide_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/system/app_settings_channel.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Wrapping lets long text grow downwards instead of forcing the page wider.
QLabel *wrapped(const QString &text, int size, QWidget *parent = nullptr)
{
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    setFontStyle(label, size);
    return label;
}

} // namespace

// An empty callback falls back to the global openAppSettings(). The leading :: is needed because
// the member function of the same name would otherwise be found first.
BackgroundPermissionGuideScreen::BackgroundPermissionGuideScreen(QWidget *parent, OpenSettings openSettings)
    : QWidget(parent), _openSettings(openSettings ? std::move(openSettings) : OpenSettings(&::openAppSettings))
{
    setObjectName(QStringLiteral("backgroundPermissionGuide"));
    setAutoFillBackground(true);
    auto *body = new ScrollingFormColumn(QMargins(16, 16, 16, 24), false);
    QVBoxLayout *column = body->column();
    column->setSpacing(14);
    auto *intro =
        wrapped(QStringLiteral("卡沃在后台或应用被结束后，通过阿里云及手机厂商推送送达通知。以下设置只会影响厂商推送"
                               "送达，不用于维持 WebSocket 连接。"),
                14);
    column->addWidget(intro);
    column->addWidget(_step(1, QStringLiteral("允许通知"),
                            QStringLiteral("在系统设置中允许卡沃发送通知，并确认消息提醒分类已开启。")));
    column->addWidget(
        _step(2, QStringLiteral("检查应用启动设置"),
              QStringLiteral("部分华为、OPPO、vivo 等机型会限制厂商推送组件，可在手机管家或应用启动管理中允许"
                             "卡沃自动管理或自启动。")));
    _settings = new QPushButton(QStringLiteral("去系统设置"));
    _settings->setObjectName(QStringLiteral("openAppSettings"));
    _settings->setFixedHeight(44);
    _settings->setCursor(Qt::PointingHandCursor);
    // This calls the member function, not the global one, so a callback passed to the constructor
    // is honoured and exceptions are caught.
    connect(_settings, &QPushButton::clicked, this,
            [this] { startDetached(openAppSettings(), QStringLiteral("open app settings")); });
    column->addWidget(_settings);
    auto *footnote =
        wrapped(QStringLiteral("不同品牌和系统版本的设置名称可能不同；若通知已正常送达，无需修改其他设置。"), 12);
    column->addWidget(footnote);
    // Takes up the spare height below the footnote, so on a tall window the content stays together
    // at the top.
    column->addStretch(1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new AppBar(QStringLiteral("厂商推送通知设置"), this));
    page->addWidget(body, 1);

    // The introduction and footnote are captured because no member keeps them; both live in the
    // page's own widget tree.
    followTheme(this, [this, intro, footnote] {
        // Starts from the current palette and replaces just the window colour, which
        // autoFillBackground paints behind the page.
        QPalette shown = palette();
        shown.setColor(QPalette::Window, AppColors::background());
        setPalette(shown);
        setTextColor(intro, &AppColors::textPrimary);
        setTextColor(footnote, &AppColors::textTertiary);
        // Drawn at the screen's pixel ratio so that the 18 px icon stays sharp on dense displays,
        // and in white to match the button's text.
        _settings->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/settings_outlined.svg"), QSize(18, 18),
                                                 Qt::white, devicePixelRatioF())));
        // The radius of 22 is half the fixed height of 44, which gives the button fully round
        // ends.
        _settings->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                "border-radius: 22px; font-size: 15px; font-weight: bold; }")
                                     .arg(AppColors::accent().name()));
    });
}

QWidget *BackgroundPermissionGuideScreen::_step(int number, const QString &title, const QString &text)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("guideStep"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto *badge = new PlainLabel(QString::number(number));
    badge->setObjectName(QStringLiteral("guideStepNumber"));
    badge->setFixedSize(24, 24);
    badge->setAlignment(Qt::AlignCenter);
    // Aligned to the top so the number stays beside the heading when the detail text wraps over
    // several lines.
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *heading = wrapped(title, 15);
    setFontStyle(heading, 15, QFont::Bold);
    texts->addWidget(heading);
    auto *detail = wrapped(text, 13);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    followTheme(card, [card, badge, heading, detail] {
        // One sheet on the card styles the badge too, through the object names set above. The
        // badge's radius of 12 is half its 24 px side, which makes it a circle.
        card->setStyleSheet(
            QStringLiteral("#guideStep { background: %1; border: 1px solid %2; border-radius: 12px; }"
                           "#guideStepNumber { background: %3; color: white; border-radius: 12px; "
                           "font-weight: bold; }")
                .arg(AppColors::surface().name(), AppColors::borderLight().name(), AppColors::accent().name()));
        setTextColor(heading, &AppColors::textPrimary);
        setTextColor(detail, &AppColors::textSecondary);
    });
    return card;
}

QCoro::Task<> BackgroundPermissionGuideScreen::openAppSettings()
{
    // A local copy keeps the callback alive across the await even if the page is closed meanwhile;
    // after this line no member is used.
    const OpenSettings open = _openSettings;
    try {
        // The call is inside the try as well, so an exception thrown before there is a task to
        // await is caught like one from the await itself.
        auto opening = open();
        co_await std::move(opening);
    } catch (...) {
        // No settings page to open is not worth a message.
    }
}
