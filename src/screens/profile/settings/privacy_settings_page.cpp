/*
 * Loads the user's privacy settings, lets them be edited in place and sends them back when Save is
 * pressed. The first show starts _loadSettings, which fills _settings and has showSettings build
 * the tiles, or shows an error view whose button loads again. Switches and pickers change only
 * _settings; nothing reaches the server before _saveSettings. The flags _isLoading, _isSaving and
 * _loaded decide what showSaveState enables, so a change to them is followed by a call to it,
 * directly or through one of the other show methods.
 */
#include "screens/profile/settings/privacy_settings_page.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/forms/toggle_switch.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/auth/auth_provider.h"
#include "screens/profile/settings/account_dialog_look.h"
#include "screens/profile/settings/option_picker_sheet.h"
#include "screens/profile/settings/settings_page_body.h"
#include "screens/profile/settings/settings_section.h"
#include "screens/profile/settings/settings_tile.h"
#include "services/api/api_failure_message.h"
#include "services/api/api_response_reader.h"
#include "services/api/auth/auth_service.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/list_page_body.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString privacyTag = QStringLiteral("Privacy");

QString icon(const char *name)
{
    return QStringLiteral("assets/icons/") + QLatin1String(name) + QStringLiteral(".svg");
}

// A value outside the list gets the label of fallbackValue: for the profile list, the value
// "unknown" finds no match and the second pass with "public" returns "所有人". The fallback itself
// must be in options, because the recursion ends only on a match.
QString labelOf(const QList<PickerOption> &options, const QString &value, const QString &fallbackValue)
{
    for (const PickerOption &option : options)
        if (option.value == value)
            return option.label;
    return labelOf(options, fallbackValue, fallbackValue);
}

} // namespace

PrivacySettingsPage::PrivacySettingsPage(QWidget *parent)
    : QWidget(parent), _body(new ListPageBody), _save(new TextButton(QStringLiteral("保存"))), _saveHolder(new QWidget)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("隐私设置"));
    static_cast<TextButton *>(_save)->setTextStyle(16, QFont::DemiBold);
    _save->setObjectName(QStringLiteral("saveButton"));
    // Index 0 is the button and index 1 the ring; showSaveState switches by these numbers, so the
    // order of the two addWidget calls matters.
    auto *saving = new QStackedLayout(_saveHolder);
    saving->addWidget(_save);
    auto *ringHolder = new QWidget;
    auto *ringCentre = new QVBoxLayout(ringHolder);
    ringCentre->setContentsMargins(0, 0, 0, 0);
    ringCentre->addWidget(new ProgressRing(nullptr, 18, 2), 0, Qt::AlignCenter);
    saving->addWidget(ringHolder);
    bar->addTrailing(_saveHolder);
    page->addWidget(bar);
    page->addWidget(_body, 1);
    connect(_save, &QAbstractButton::clicked, this,
            [this] { startDetached(_saveSettings(), QStringLiteral("save privacy settings")); });
    // The ring is up from the start, while the request itself waits for the first show.
    showLoading();
}

void PrivacySettingsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows must not load again, as that would overwrite choices not yet saved.
    if (_started)
        return;
    _started = true;
    _container = ProviderContainer::of(this);
    startDetached(_loadSettings(), QStringLiteral("load privacy settings"));
}

const QList<PickerOption> &PrivacySettingsPage::profileVisibilityOptions()
{
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid. The values are what _settings stores; the labels are only for display.
    static const QList<PickerOption> options{
        {QStringLiteral("public"), QStringLiteral("所有人"), QStringLiteral("任何人都可以看到你的主页")},
        {QStringLiteral("friends_only"), QStringLiteral("仅好友"), QStringLiteral("只有你的好友可以看到你的主页")},
        {QStringLiteral("private"), QStringLiteral("仅自己"), QStringLiteral("只有你自己可以看到你的主页")},
    };
    return options;
}

// The value for friends is "friends" here but "friends_only" in the profile list, so the two lists
// cannot be swapped.
const QList<PickerOption> &PrivacySettingsPage::postVisibilityOptions()
{
    static const QList<PickerOption> options{
        {QStringLiteral("public"), QStringLiteral("公开"), QStringLiteral("所有人可见")},
        {QStringLiteral("friends"), QStringLiteral("仅好友"), QStringLiteral("仅好友可见")},
    };
    return options;
}

const QList<PickerOption> &PrivacySettingsPage::friendRequestOptions()
{
    static const QList<PickerOption> options{
        {QStringLiteral("everyone"), QStringLiteral("所有人"), QStringLiteral("任何人都可以向你发送好友请求")},
        {QStringLiteral("friends_of_friends"), QStringLiteral("好友的好友"),
         QStringLiteral("仅好友的好友可以向你发送请求")},
        {QStringLiteral("none"), QStringLiteral("关闭"), QStringLiteral("不接受任何好友请求")},
    };
    return options;
}

QString PrivacySettingsPage::_profileVisibilityLabel(const QString &value)
{
    return labelOf(profileVisibilityOptions(), value, QStringLiteral("public"));
}

QString PrivacySettingsPage::_postVisibilityLabel(const QString &value)
{
    // Normalised before the lookup, as the picker and the save also do, so that label, mark and
    // sent value agree.
    return labelOf(postVisibilityOptions(), PrivacySettings::normalisePostVisibility(value), QStringLiteral("public"));
}

QString PrivacySettingsPage::_friendRequestLabel(const QString &value)
{
    return labelOf(friendRequestOptions(), value, QStringLiteral("everyone"));
}

QString PrivacySettingsPage::bodyKind() const
{
    return _body->kind();
}

QWidget *PrivacySettingsPage::body() const
{
    return _body->current();
}

// Searches the body now shown, so it answers null while the ring or an error is up. showSettings
// builds new tiles, so a tile found before it has to be looked up again.
SettingsTile *PrivacySettingsPage::tile(const QString &title) const
{
    if (QWidget *list = _body->current())
        for (SettingsTile *candidate : list->findChildren<SettingsTile *>())
            if (candidate->title() == title)
                return candidate;
    return nullptr;
}

ToggleSwitch *PrivacySettingsPage::switchOf(const QString &key) const
{
    QWidget *list = _body->current();
    return list ? list->findChild<ToggleSwitch *>(key) : nullptr;
}

QCoro::Task<> PrivacySettingsPage::_loadSettings(bool retry)
{
    QPointer<PrivacySettingsPage> self(this);
    _isLoading = true;
    showLoading();
    // A retry asks the server again rather than taking the failure it just gave.
    auto asking = AuthService::instance().getPrivacy(retry);
    const RawApiResponse answer = co_await std::move(asking);
    // The page may have been destroyed during the wait, so no member is touched before this test.
    if (!self)
        co_return;
    const ApiResponse<PrivacySettings> read =
        ApiResponseReader::record<PrivacySettings>(answer, QStringLiteral("隐私设置加载失败"));
    // Cleared before the branches, because showFailure and showSettings end in showSaveState,
    // which reads it.
    _isLoading = false;
    if (!read.success || !read.data) {
        showFailure(apiFailureMessage(read, QStringLiteral("隐私设置加载失败")));
        co_return;
    }
    _settings = *read.data;
    // Set only after _settings holds the server's values; _saveSettings refuses to send anything
    // without it.
    _loaded = true;
    showSettings();
}

QCoro::Task<> PrivacySettingsPage::_saveSettings()
{
    if (_isLoading || _isSaving || !_loaded)
        co_return;
    QPointer<PrivacySettingsPage> self(this);
    _isSaving = true;
    showSaveState();
    try {
        _settings.postDefaultVisibility = PrivacySettings::normalisePostVisibility(_settings.postDefaultVisibility);
        // The callback below can run after the page is gone, so it holds a guarded pointer to the
        // container instead of reaching it through this.
        QPointer<ProviderContainer> container = _container;
        auto saving = savePrivacyAndSynchronizeEmail(
            _settings.toJson(), [](QJsonObject body) { return AuthService::instance().updatePrivacy(std::move(body)); },
            [container](bool showEmail) -> QCoro::Task<> {
                if (!container)
                    co_return;
                auto synchronizing = container->readNotifier(authProvider).synchronizeShowEmail(showEmail);
                co_await std::move(synchronizing);
            });
        const RawApiResponse response = co_await std::move(saving);
        // Leaving the page does not stop the save; only the notice is skipped. A failure leaves
        // _settings as edited, so pressing Save again sends the same choices.
        if (self) {
            const bool saved = response.success;
            const QString text = saved
                                     ? QStringLiteral("隐私设置已保存")
                                     : (response.message && !response.message->isEmpty() ? *response.message
                                                                                         : QStringLiteral("保存失败"));
            SnackBarHost::of(this).show(
                SnackBarRequest{text, saved ? AccountDialogLook::successGreen() : AccountDialogLook::destructiveRed(),
                                SnackBarRequest::quickDuration});
        }
    } catch (...) {
        // The exception goes no further, so the code after the block still clears _isSaving and
        // the button comes back.
        logLine(privacyTag, QStringLiteral("save failed: ") + errorTypeName(std::current_exception()));
        if (self)
            SnackBarHost::of(this).show(SnackBarRequest{QStringLiteral("网络错误，请重试"),
                                                        AccountDialogLook::destructiveRed(),
                                                        SnackBarRequest::quickDuration});
    }
    if (!self)
        co_return;
    _isSaving = false;
    showSaveState();
}

// Opens a picker for one setting and rebuilds the page from the choice. The arguments are taken by
// value, as the task runs on after the caller's own are gone.
QCoro::Task<> PrivacySettingsPage::_showPicker(QString title, QList<PickerOption> options, QString current,
                                               std::function<void(const QString &)> onSelected)
{
    QPointer<PrivacySettingsPage> self(this);
    auto picking = OptionPickerSheet::pick(this, title, options, current);
    const std::optional<QString> chosen = co_await std::move(picking);
    // onSelected writes through a raw page pointer, so it may run only while the page exists.
    // Closing the picker without a choice changes nothing.
    if (!self || !chosen)
        co_return;
    // The value must be stored first, because showSettings takes the new tile's label from
    // _settings.
    onSelected(*chosen);
    showSettings();
}

void PrivacySettingsPage::showLoading()
{
    auto *holder = new QWidget;
    auto *centre = new QVBoxLayout(holder);
    centre->addWidget(new ProgressRing, 0, Qt::AlignCenter);
    _body->show(holder, QStringLiteral("progress"));
    showSaveState();
}

void PrivacySettingsPage::showFailure(const QString &message)
{
    QPointer<PrivacySettingsPage> self(this);
    _body->show(new ErrorStateWidget(
                    message,
                    [self] {
        if (self)
            startDetached(self->_loadSettings(true), QStringLiteral("load privacy settings"));
                    }),
                QStringLiteral("error"));
    showSaveState();
}

// Builds the whole body anew from _settings on each call, after a load and after a picker choice.
// A switch does not come here: it already shows its new position, and its handler just stores it.
void PrivacySettingsPage::showSettings()
{
    auto *body = new SettingsPageBody;
    QVBoxLayout *column = body->column();

    const auto optionTile =
        [this](const char *iconName, const QString &title, const QString &subtitle, std::function<void()> onTap) {
        auto *tile = new SettingsTile(icon(iconName), title);
        tile->setSubtitle(subtitle);
        tile->setTrailing(SettingsTile::chevron());
        tile->setTappable(true);
        connect(tile, &SettingsTile::tapped, this, [tile, onTap = std::move(onTap)] {
            // Has to come before onTap: it notes the tile as the place to open at, and
            // OptionPickerSheet::pick asks for that place when it starts.
            PointerMenus::openNextTo(tile);
            onTap();
        });
        return tile;
    };
    const auto switchTile = [this](const char *iconName, const QString &key, const QString &title,
                                   const QString &subtitle, bool value, std::function<void(bool)> onChanged) {
        auto *tile = new SettingsTile(icon(iconName), title);
        tile->setSubtitle(subtitle);
        auto *toggle = new ToggleSwitch;
        toggle->setObjectName(key);
        toggle->setChecked(value);
        tile->setTrailing(toggle);
        tile->setTappable(true);
        // Connected after setChecked, so that filling in the loaded value does not count as a
        // change by the user.
        connect(toggle, &ToggleSwitch::toggled, this, [onChanged](bool on) { onChanged(on); });
        // A tap on the row flips the switch instead of calling onChanged itself, so both ways of
        // changing the setting pass through toggled.
        connect(tile, &SettingsTile::tapped, toggle, [toggle] { toggle->setChecked(!toggle->isChecked()); });
        return tile;
    };

    auto *profile = new SettingsSection(QStringLiteral("个人主页"));
    profile->addRow(optionTile(
        "eye", QStringLiteral("谁可以查看你的主页"), _profileVisibilityLabel(_settings.profileVisibility), [this] {
            startDetached(_showPicker(QStringLiteral("谁可以查看你的主页"), profileVisibilityOptions(),
                                      _settings.profileVisibility,
                                      [this](const QString &value) { _settings.profileVisibility = value; }),
                          QStringLiteral("privacy picker"));
        }));
    profile->addRow(switchTile("mail", QStringLiteral("show_email"), QStringLiteral("在主页展示邮箱"),
                               QStringLiteral("开启后邮箱会显示在你的主页"), _settings.showEmail,
                               [this](bool on) { _settings.showEmail = on; }));
    column->addWidget(profile);
    column->addSpacing(24);

    auto *posts = new SettingsSection(QStringLiteral("帖子"));
    posts->addRow(optionTile(
        "public", QStringLiteral("默认帖子可见范围"), _postVisibilityLabel(_settings.postDefaultVisibility), [this] {
            // The picker marks only an exact match, so the current value is normalised here just
            // as it is for the label.
            startDetached(_showPicker(QStringLiteral("默认帖子可见范围"), postVisibilityOptions(),
                                      PrivacySettings::normalisePostVisibility(_settings.postDefaultVisibility),
                                      [this](const QString &value) { _settings.postDefaultVisibility = value; }),
                          QStringLiteral("privacy picker"));
        }));
    column->addWidget(posts);
    column->addSpacing(24);

    auto *social = new SettingsSection(QStringLiteral("社交"));
    social->addRow(optionTile("person_add_outlined", QStringLiteral("谁可以向你发送好友请求"),
                              _friendRequestLabel(_settings.allowFriendRequests),
                              [this] {
        startDetached(_showPicker(QStringLiteral("谁可以向你发送好友请求"), friendRequestOptions(),
                                  _settings.allowFriendRequests,
                                  [this](const QString &value) { _settings.allowFriendRequests = value; }),
                      QStringLiteral("privacy picker"));
    }));
    social->addRow(switchTile("search", QStringLiteral("allow_search"), QStringLiteral("允许通过搜索找到我"),
                              QStringLiteral("关闭后，其他用户无法通过用户名或邮箱搜索到你"), _settings.allowSearch,
                              [this](bool on) { _settings.allowSearch = on; }));
    column->addWidget(social);
    column->addSpacing(32);
    column->addStretch();

    _body->show(body, QStringLiteral("list"));
    showSaveState();
}

// Derives the look of Save and the body from the three flags. During a save the button is
// disabled, index 1 shows the ring and the list is locked; once _isSaving is false again the same
// lines undo all three.
void PrivacySettingsPage::showSaveState()
{
    _save->setEnabled(_loaded && !_isLoading && !_isSaving);
    static_cast<QStackedLayout *>(_saveHolder->layout())->setCurrentIndex(_isSaving ? 1 : 0);
    // Locking the list keeps the user from changing a setting that is already in the request. The
    // kind test leaves the ring and error views alone, so a retry button stays usable.
    if (QWidget *list = _body->current(); list && _body->kind() == QLatin1String("list"))
        list->setEnabled(!_isSaving);
}
