/*
 * Runs the composer page, both for a new post and for editing an existing one. Widgets pass the
 * user's actions to _notifier, and each stateChanged brings render(), which redraws the page from
 * the state. Listening to the user, starting the notifier and watching for the end of the
 * application wait for the first show. Picked, pasted and dropped pictures are read in coroutines
 * and join through appendImages(). Publishing, saving and closing end in finish(), which disposes
 * the notifier, reports the result and pops the route.
 */
#include "screens/post/create_post_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/log.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/file_drop_target.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/back_navigation.h"
#include "platform/ui/input/submit_keys.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/auth/auth_provider.h"
#include "providers/composer/composer_text_edit.h"
#include "providers/feed/post_interaction_notifier.h"
#include "providers/preferences_provider.h"
#include "providers/profile/new_post_flag.h"
#include "screens/home/feed/feed_tab.h"
#include "screens/post/composer_image_preview.h"
#include "screens/post/composer_image_strip.h"
#include "screens/post/composer_post_options.h"
#include "screens/post/composer_text_field.h"
#include "screens/post/composer_toolbar_button.h"
#include "screens/profile/profile_tab.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "utils/image_utils.h"
#include "utils/picked_pictures.h"
#include "utils/picker_error_utils.h"
#include "utils/picture_fit.h"
#include "widgets/chat/emoji_picker.h"
#include "widgets/post/quoted_post_preview.h"
#include "widgets/sheets/mention_topic_picker.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int imageQuality = 92;
// Pictures dropped from a file manager are taken at most this wide, as the picker takes them.
constexpr int droppedWidth = 1920;
constexpr int columnMaxWidth = 680;
constexpr int emojiPanelHeight = 320;
const QColor composerFailureRed(0xF4, 0x21, 0x2E);

// Hands a created post to the timeline, the own profile and whatever counts
// posts (the trending topics); it runs after the screen may already be gone.
void announceCreated(const Post &post)
{
    // Works from its argument and shared notifiers alone, without a pointer to the screen, which
    // is what allows the late call.
    FeedTab::newPostNotifier().setValue(post);
    ProfileTab::newPostNotifier().setValue(true);
    PostInteractionNotifier::instance().notifyPostCreated(post);
}

} // namespace

// The third Target field, which forEditing() fills with the post to edit, stays empty here.
CreatePostScreen::CreatePostScreen(std::optional<qint64> communityId, std::optional<QString> communityName,
                                   std::optional<Post> quotedPost, QWidget *parent)
    : CreatePostScreen(CreatePostNotifier::Target{std::move(communityId), std::move(communityName), std::nullopt,
                                                  std::move(quotedPost)},
                       parent)
{
}

CreatePostScreen::CreatePostScreen(CreatePostNotifier::Target target, QWidget *parent)
    : QWidget(parent), _picker(ImagePicker::fileDialog())
{
    setObjectName(QStringLiteral("createPostScreen"));
    setAutoFillBackground(true);
    // The callbacks below belong to the notifier's environment and check this guarded pointer, so
    // a call after the screen is destroyed gives null instead of reaching a dead widget. The
    // container is looked up at each call, not captured at construction.
    QPointer<CreatePostScreen> self(this);
    CreatePostNotifier::Environment environment;
    environment.preferences = [self]() -> std::shared_ptr<PreferencesStore> {
        ProviderContainer *container = self ? ProviderContainer::of(self) : nullptr;
        return container ? container->read(preferencesProvider) : nullptr;
    };
    environment.currentUser = [self]() -> std::shared_ptr<const User> { return self ? self->currentUser() : nullptr; };
    environment.announceCreated = announceCreated;
    _notifier = new CreatePostNotifier(std::move(target), std::move(environment), this);
    // buildUi() reads the notifier and connects widgets to it, and render() writes into those
    // widgets, so the notifier, the widgets and the first render must keep this order.
    buildUi();
    connect(_notifier, &StateNotifierBase::stateChanged, this, &CreatePostScreen::render);
    followTheme(this, [this] { applyColours(); });
    render();
}

CreatePostScreen::~CreatePostScreen() = default;

CreatePostScreen *CreatePostScreen::forEditing(const Post &post)
{
    return new CreatePostScreen(CreatePostNotifier::Target{std::nullopt, std::nullopt, post, std::nullopt});
}

// Opens the editor as a route and waits for its result. The post is taken by value because the
// coroutine outlives the call's arguments; the cache is held by reference across the wait, so it
// must live at least as long as the editing page.
QCoro::Task<std::optional<Post>> CreatePostScreen::editOwnPost(QWidget *from, Post post, DataLayer &cache)
{
    Navigator *navigator = Navigator::of(from);
    if (!navigator)
        co_return std::nullopt;
    QCoro::Task<QVariant> editing = navigator->push(std::make_unique<PageRoute>(
        RouteSettings{QStringLiteral("/create-post")}, [post] { return static_cast<QWidget *>(forEditing(post)); }));
    const QVariant returned = co_await std::move(editing);
    // Closing the editor pops an empty QVariant, which does not convert to a Post, so a cancelled
    // edit ends here without touching the cache or the listeners.
    if (!returned.canConvert<Post>())
        co_return std::nullopt;
    const Post edited = returned.value<Post>();
    // A refresh of the page must not bring back the old text.
    startDetached(cache.write(CacheKeys::postDetail(edited.id), edited.toJson()), QStringLiteral("post detail cache"));
    // The cache write runs detached, so neither the listeners nor the caller wait for it to end.
    PostInteractionNotifier::instance().notifyPostEdited(edited);
    co_return edited;
}

void CreatePostScreen::setImagePicker(std::shared_ptr<ImagePicker> picker)
{
    // A null picker is allowed: _pickImages() then returns without doing anything. A pick already
    // running keeps the picker it started with.
    _picker = std::move(picker);
}

std::shared_ptr<const User> CreatePostScreen::currentUser() const
{
    ProviderContainer *container = ProviderContainer::of(this);
    return container ? container->read(authProvider).user : nullptr;
}

void CreatePostScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times. The exchange lets the first show through and stops later
    // ones from subscribing, starting the notifier and connecting aboutToQuit a second time.
    if (std::exchange(_started, true))
        return;
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        return;
    _userSubscription = container->listen(authProvider, [this](const AuthState &) { renderAuthor(); });
    // Draws the present user directly; the subscription above serves changes while the page is
    // open.
    renderAuthor();
    _notifier->start();
    _text->setFocus(Qt::OtherFocusReason);
    // Closing the window sends the close event to the window and not to this child, so the screen
    // has to watch the window. aboutToQuit covers an application that quits without such an event.
    window()->installEventFilter(this);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &CreatePostScreen::keepDraft);
}

bool CreatePostScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Close)
        keepDraft();
    // The filter just observes: the base returns false, so the close event goes on to the window.
    return QWidget::eventFilter(watched, event);
}

// Can run twice on one exit, from the window's close and from aboutToQuit. After finish() has
// disposed the notifier, _finished keeps it from saving, and the text of an edited post is not
// stored as a draft.
void CreatePostScreen::keepDraft()
{
    // The store takes the values at once; its file is written before the application ends.
    if (!_finished && !_notifier->isEditing())
        startDetached(_notifier->saveDraft(), QStringLiteral("composer draft"));
}

void CreatePostScreen::buildUi()
{
    // Editing leaves out the quoted post and the toolbar. The counter and the action buttons are
    // then not created either, which is why render() tests _toolbar before using them.
    const bool editing = _notifier->isEditing();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("composer_scroll"));
    // Not a Tab stop: the keyboard goes from control to control (the page keys still scroll it).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("composer_page"));
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    // The layout centres a child that has reached its maximum width: a page 1000 pixels wide
    // leaves 160 on each side of the 680 column.
    column->setMaximumWidth(columnMaxWidth);
    centring->addWidget(column);
    auto *content = new QVBoxLayout(column);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(14);

    content->addWidget(buildAuthorRow());

    if (const std::optional<QString> &community = _notifier->target().communityName) {
        _communityBanner = new QWidget;
        _communityBanner->setObjectName(QStringLiteral("composer_community_banner"));
        _communityBanner->setAttribute(Qt::WA_StyledBackground);
        auto *banner = new QHBoxLayout(_communityBanner);
        banner->setContentsMargins(12, 8, 12, 8);
        banner->setSpacing(8);
        banner->addWidget(
            new SvgIconView(QStringLiteral("assets/icons/groups_outlined.svg"), QSize(18, 18), AppColors::accent()));
        auto *label = new PlainLabel(QStringLiteral("发布到 ") + *community);
        label->setObjectName(QStringLiteral("composer_community_label"));
        setFontStyle(label, 14, QFont::DemiBold);
        banner->addWidget(label, 1);
        content->addWidget(_communityBanner);
    }

    _options = new ComposerPostOptions(editing);
    connect(_options, &ComposerPostOptions::visibilityChosen, _notifier, &CreatePostNotifier::chooseVisibility);
    connect(_options, &ComposerPostOptions::roleChosen, _notifier, &CreatePostNotifier::setDisplayRoleType);
    connect(_options, &ComposerPostOptions::applyIdentityRequested, this, [this] {
        // The coroutine lambda captures nothing and takes the task as a parameter. Parameters live
        // in the coroutine's frame, whereas captures would die with the temporary lambda while the
        // pushed page is still open. _showEmojiPicker() and _submitPost() use the same form.
        if (Navigator *navigator = Navigator::of(this))
            startDetached(
                [](QCoro::Task<QVariant> pushing) -> QCoro::Task<> {
                    co_await std::move(pushing);
                }(navigator->pushNamed(QStringLiteral("/identity-center"))),
                QStringLiteral("identity centre"));
    });
    content->addWidget(_options);

    _text = new ComposerTextField(CreatePostState::maxCharacters);
    // click() does nothing on a disabled button, so Ctrl+Enter obeys the same conditions as the
    // mouse.
    SubmitKeys::bind(_text, SubmitKeys::Key::CtrlEnter, [this] { _submit->click(); });
    _text->setObjectName(QStringLiteral("composer_text"));
    _text->setPlaceholderText(QStringLiteral("有什么新鲜事？"));
    QFont textFont = _text->font();
    textFont.setPixelSize(18);
    _text->setFont(textFont);
    connect(_text, &ComposerTextField::composerTextChanged, _notifier, &CreatePostNotifier::setText);
    connect(_text, &ComposerTextField::picturePasted, this, [this](const QImage &picture) {
        startDetached(addPastedPicture(picture), QStringLiteral("pasted picture"));
    });
    // Installed on the whole screen, so the drop area is not limited to the text field.
    FileDropTarget::install(this, [this](const QStringList &paths) {
        startDetached(addDroppedFiles(paths), QStringLiteral("dropped pictures"));
    });
    content->addWidget(_text);

    if (!editing && _notifier->target().quotedPost) {
        const Post &quoted = *_notifier->target().quotedPost;
        _quoted = new QuotedPostPreview(quoted, quoted.id);
        content->addWidget(_quoted);
    }

    _strip = new ComposerImageStrip;
    connect(_strip, &ComposerImageStrip::previewRequested, this, &CreatePostScreen::_previewImage);
    connect(_strip, &ComposerImageStrip::removeRequested, _notifier, &CreatePostNotifier::removeImageAt);
    connect(_strip, &ComposerImageStrip::reorderRequested, _notifier, &CreatePostNotifier::reorderImage);
    connect(_strip, &ComposerImageStrip::deleteModeRequested, _notifier, &CreatePostNotifier::setDeleteMode);
    content->addWidget(_strip);

    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("composer_progress"));
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    content->addWidget(_progress);
    _status = new PlainLabel;
    _status->setObjectName(QStringLiteral("composer_status"));
    setFontStyle(_status, 13);
    content->addWidget(_status);
    _error = new PlainLabel;
    _error->setObjectName(QStringLiteral("composer_error"));
    _error->setWordWrap(true);
    setFontStyle(_error, 14);
    setTextColor(_error, composerFailureRed);
    content->addWidget(_error);
    // Takes the spare height, as the text field asks for a fixed one, and so keeps the content at
    // the top of a tall window.
    content->addStretch(1);

    scroll->setWidget(page);
    layout->addWidget(scroll, 1);
    if (!editing)
        layout->addWidget(buildToolbar());
}

QWidget *CreatePostScreen::buildTopBar()
{
    _topBar = new QWidget;
    _topBar->setObjectName(QStringLiteral("composer_top_bar"));
    _topBar->setAttribute(Qt::WA_StyledBackground);
    _topBar->setFixedHeight(56);
    auto *bar = new QHBoxLayout(_topBar);
    bar->setContentsMargins(8, 0, 16, 0);
    _close = new QToolButton;
    _close->setObjectName(QStringLiteral("composer_close"));
    _close->setAutoRaise(true);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setIconSize(QSize(24, 24));
    _close->setFixedSize(40, 40);
    _close->setToolTip(QStringLiteral("关闭"));
    connect(_close, &QToolButton::clicked, this, &CreatePostScreen::_closeScreen);
    BackNavigation::setBackControl(_close);
    bar->addWidget(_close);
    bar->addStretch(1);

    _submit = new QPushButton;
    _submit->setObjectName(QStringLiteral("composer_submit"));
    _submit->setCursor(Qt::PointingHandCursor);
    _submit->setFixedHeight(34);
    _submit->setMinimumWidth(72);
    // A child of the button but in no layout, so render() has to centre it by hand.
    _submitSpinner = new ProgressRing(_submit, 16, 2);
    _submitSpinner->setColor(Qt::white);
    _submitSpinner->hide();
    connect(_submit, &QPushButton::clicked, this, &CreatePostScreen::_submitPost);
    bar->addWidget(_submit);
    return _topBar;
}

QWidget *CreatePostScreen::buildAuthorRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Holds the avatar's place at a fixed size, so the names beside it do not move when
    // renderAuthor() swaps the avatar.
    _avatarSlot = new QWidget;
    _avatarSlot->setFixedSize(40, 40);
    new QHBoxLayout(_avatarSlot);
    _avatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_avatarSlot);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    _displayName = new PlainLabel(QStringLiteral("未知用户"));
    _displayName->setObjectName(QStringLiteral("composer_display_name"));
    setFontStyle(_displayName, 16, QFont::Bold);
    _username = new PlainLabel(QStringLiteral("@"));
    _username->setObjectName(QStringLiteral("composer_username"));
    setFontStyle(_username, 13);
    names->addWidget(_displayName);
    names->addWidget(_username);
    layout->addLayout(names, 1);
    return row;
}

QWidget *CreatePostScreen::buildToolbar()
{
    _toolbar = new QWidget;
    _toolbar->setObjectName(QStringLiteral("composer_toolbar"));
    _toolbar->setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(_toolbar);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The row's 8 pixel margins above and below a 36 pixel button make 52. Both scroll bars are
    // off, so a taller button would be clipped.
    scroll->setFixedHeight(52);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("composer_toolbar_row"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 8, 0, 8);
    layout->setSpacing(0);
    // Starts without a label; render() writes the picture count into it.
    _imageButton = new ComposerToolbarButton(QStringLiteral("assets/icons/add_photo_alternate.svg"), QString());
    _mentionButton = new ComposerToolbarButton(QStringLiteral("assets/icons/at.svg"), QStringLiteral("@好友"));
    _topicButton = new ComposerToolbarButton(QStringLiteral("assets/icons/tag.svg"), QStringLiteral("#话题"));
    _emojiButton = new ComposerToolbarButton(QStringLiteral("assets/icons/emoji_outlined.svg"), QStringLiteral("表情"));
    connect(_imageButton, &QAbstractButton::clicked, this,
            [this] { startDetached(_pickImages(), QStringLiteral("composer pictures")); });
    connect(_mentionButton, &QAbstractButton::clicked, this, &CreatePostScreen::_showMentionPicker);
    connect(_topicButton, &QAbstractButton::clicked, this, &CreatePostScreen::_showTopicPicker);
    connect(_emojiButton, &QAbstractButton::clicked, this, &CreatePostScreen::_showEmojiPicker);
    for (QWidget *button : {static_cast<QWidget *>(_imageButton), static_cast<QWidget *>(_mentionButton),
                            static_cast<QWidget *>(_topicButton), static_cast<QWidget *>(_emojiButton)})
        layout->addWidget(button);
    layout->addStretch(1);
    scroll->setWidget(row);
    // The actions scroll sideways when the window is narrow; the count stays in view.
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 12, 0);
    bottom->setSpacing(4);
    bottom->addWidget(scroll, 1);
    _counter = new QLabel;
    _counter->setObjectName(QStringLiteral("composer_counter"));
    _counter->setTextFormat(Qt::PlainText);
    bottom->addWidget(_counter, 0, Qt::AlignVCenter);
    outer->addLayout(bottom);
    return _toolbar;
}

// Colours are written into the style sheet, the icon and the palette as fixed values, so all of
// them are rebuilt here whenever the theme changes. In the sheet %1 is the background, %2 the
// divider, %3 the surface, %4 the light border and %5 the accent.
void CreatePostScreen::applyColours()
{
    const QString background = AppColors::background().name();
    setStyleSheet(
        QStringLiteral("#createPostScreen, #composer_page, #composer_toolbar_row { background: %1; }"
                       "#composer_scroll > QWidget > QWidget { background: %1; }"
                       "#composer_top_bar { background: %1; border-bottom: 0.5px solid %2; }"
                       "#composer_toolbar { background: %1; border-top: 1px solid %2; }"
                       "#composer_community_banner { background: %3; border-radius: 10px; }"
                       "QTextEdit#composer_text { background: transparent; border: none; }"
                       "QToolButton#composer_close { border: none; border-radius: 20px; background: transparent; }"
                       "QToolButton#composer_close:hover { background: %3; }"
                       "QProgressBar#composer_progress { border: none; background: %4; }"
                       "QProgressBar#composer_progress::chunk { background: %5; }")
            .arg(background, AppColors::borderDivider().name(), AppColors::surface().name(),
                 AppColors::borderLight().name(), AppColors::accent().name()));
    _close->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), QSize(24, 24),
                                          AppColors::textPrimary(), devicePixelRatioF())));
    setTextColor(_displayName, &AppColors::textPrimary);
    setTextColor(_username, &AppColors::textSecondary);
    setTextColor(_status, &AppColors::textSecondary);
    QPalette textPalette = _text->palette();
    textPalette.setColor(QPalette::Base, AppColors::background());
    textPalette.setColor(QPalette::Text, AppColors::textPrimary());
    textPalette.setColor(QPalette::PlaceholderText, AppColors::textTertiary());
    _text->setPalette(textPalette);
    // The submit button and the counter have style sheets of their own, made in render(), so they
    // need a pass as well to take the new colours.
    render();
}

void CreatePostScreen::renderAuthor()
{
    const std::shared_ptr<const User> user = currentUser();
    // No user, no display name and an empty one all lead to the same placeholder.
    const QString name =
        user && user->displayName && !user->displayName->isEmpty() ? *user->displayName : QStringLiteral("未知用户");
    _displayName->setText(name);
    _username->setText(QLatin1Char('@') + (user ? user->username : QString()));
    // Deleting a widget also takes it out of its layout, so the slot holds one avatar at a time.
    delete _avatar;
    _avatar = ImageUtils::buildAvatar(user ? std::optional<User>(*user) : std::nullopt, 20);
    _avatarSlot->layout()->addWidget(_avatar);
    // The post options are drawn from the current user too, so a change of user needs a full
    // render.
    render();
}

void CreatePostScreen::render()
{
    const CreatePostState &state = _notifier->state();
    const bool editing = _notifier->isEditing();
    // Typed text reaches the state through setText() and comes back here equal to the field.
    // Without the comparison each keystroke would set the text again and lose the caret. The texts
    // differ when the notifier changes the text itself; the field is then replaced and has no
    // caret until the user clicks or types.
    if (state.text != _text->text())
        _text->setComposerText(state.text);

    const bool enabled = _notifier->canSubmitPost();
    _submit->setEnabled(enabled);
    _submit->setToolTip(_notifier->submitBlockedReason());
    // The label is emptied during submission to make room for the spinner on the button.
    _submit->setText(state.submitting ? QString() : (editing ? QStringLiteral("保存") : QStringLiteral("发布")));
    _submitSpinner->setVisible(state.submitting);
    _submitSpinner->move((_submit->width() - _submitSpinner->width()) / 2,
                         (_submit->height() - _submitSpinner->height()) / 2);
    // The accent fill stays during submission even if the button is disabled, so the white spinner
    // remains visible on it.
    const QColor fill = enabled || state.submitting ? AppColors::accent() : AppColors::surface();
    const QColor label = enabled ? QColor(Qt::white) : AppColors::textTertiary();
    _submit->setStyleSheet(QStringLiteral("QPushButton#composer_submit { border: none; border-radius: 17px;"
                                          " padding: 0 18px; font-weight: bold; font-size: 15px;"
                                          " background: %1; color: %2; }")
                               .arg(fill.name(), label.name()));

    _options->present(currentUser(), state.visibility, state.displayRoleType);

    _strip->setVisible(!state.pickedFiles.isEmpty());
    _strip->setImages(state.imageBytes, state.deleteMode);

    _progress->setVisible(state.submitting);
    _status->setVisible(state.submitting);
    if (state.submitting) {
        // Before any progress is known, the range 0 to 0 makes QProgressBar show a busy animation.
        // After that the fraction is shown in thousandths: 0.4256 becomes 426.
        if (state.uploadProgress > 0) {
            _progress->setRange(0, 1000);
            _progress->setValue(qRound(state.uploadProgress * 1000));
        } else {
            _progress->setRange(0, 0);
        }
        _status->setText(state.uploadStatusText());
    }
    _error->setVisible(state.errorText.has_value());
    _error->setText(state.errorText.value_or(QString()));

    if (_toolbar) {
        const int count = int(state.pickedFiles.size());
        _imageButton->setText(QStringLiteral("图片 (%1/%2)").arg(count).arg(CreatePostState::maxImages));
        _imageButton->updateGeometry();
        _imageButton->setEnabled(count < CreatePostState::maxImages);
        _counter->setText(QStringLiteral("%1/%2").arg(state.characterCount()).arg(CreatePostState::maxCharacters));
        const QColor countColour = state.overLimit() ? composerFailureRed : AppColors::textSecondary();
        _counter->setStyleSheet(QStringLiteral("QLabel#composer_counter { border-radius: 10px; padding: 3px 8px;"
                                               " background: %1; color: %2; font-size: 13px; }")
                                    .arg(AppColors::surface().name(), countColour.name()));
    }
}

QCoro::Task<> CreatePostScreen::_pickImages()
{
    // render() disables the button at the limit, but the count is checked again here because this
    // coroutine does not depend on the button's state.
    if (_notifier->state().pickedFiles.size() >= CreatePostState::maxImages || !_picker)
        co_return;
    QPointer<CreatePostScreen> self(this);
    // The copy keeps the picker alive in the coroutine's frame if the screen, and its _picker with
    // it, goes away while the dialog is open.
    const std::shared_ptr<ImagePicker> picker = _picker;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<PickedFile>> picking = picker->pickMultiImage(this, imageQuality);
        const QList<PickedFile> files = co_await std::move(picking);
        if (files.isEmpty())
            co_return;
        QList<QByteArray> bytes;
        // Reads one file after another, so that bytes[i] belongs to files[i]. Pictures are
        // appended after the last read; if one read throws, none of the selection is added.
        for (const PickedFile &file : files) {
            QCoro::Task<QByteArray> reading = file.readAsBytes();
            bytes.append(co_await std::move(reading));
        }
        // The screen may have been destroyed during any of the waits above, so from here on it is
        // reached through self.
        if (!self)
            co_return;
        self->_notifier->appendImages(files, bytes);
    } catch (const std::exception &error) {
        writeLogLine(QStringLiteral("Pick images error: ") + QString::fromUtf8(error.what()));
        failure = std::current_exception();
    }
    // Reported after the try block, and just when the screen still exists; the log line is written
    // in either case.
    if (failure && self)
        showPickerErrorSnackBar(self, failure, QStringLiteral("相册"));
}

// A pasted or dropped picture (a screenshot) joins the pictures as a picked one would.
QCoro::Task<> CreatePostScreen::addPastedPicture(QImage picture)
{
    if (_notifier->state().pickedFiles.size() >= CreatePostState::maxImages)
        co_return;
    QPointer<CreatePostScreen> self(this);
    QCoro::Task<QByteArray> encoding = pngFileOf(std::move(picture));
    const QByteArray png = co_await std::move(encoding);
    // An empty result means there is no PNG to add, so the state stays as it was.
    if (!self || png.isEmpty())
        co_return;
    self->_notifier->appendImages({PickedFile::fromBytes(png, QStringLiteral("image/png"), pastedPictureName())},
                                  {png});
}

// Files dropped from a file manager join the pictures as picked ones would, once read: those that
// are no picture are refused by name at once.
QCoro::Task<> CreatePostScreen::addDroppedFiles(QStringList paths)
{
    if (_notifier->state().pickedFiles.size() >= CreatePostState::maxImages)
        co_return;
    QPointer<CreatePostScreen> self(this);
    // Just the width is limited: QWIDGETSIZE_MAX is 16777215 and leaves the height practically
    // free. The paths were taken by value, because the list given to the drop callback may be gone
    // while the files are read.
    QCoro::Task<ReadyPictures> readying =
        readyDroppedPictures(std::move(paths), QSize(droppedWidth, QWIDGETSIZE_MAX), imageQuality);
    const ReadyPictures ready = co_await std::move(readying);
    if (!self)
        co_return;
    // A mixed drop is split: the names of unreadable files are shown, and the readable pictures
    // still join the post below.
    if (!ready.unreadable.isEmpty())
        SnackBarHost::of(this).show(SnackBarRequest{ready.unreadableText()});
    if (!ready.files.isEmpty())
        _notifier->appendImages(ready.files, ready.bytes);
}

void CreatePostScreen::insertAtCaret(const QString &inserted)
{
    // The caret is -1 when the text was set by the composer and the user has not clicked or typed
    // since, so the helper has to handle that value.
    const ComposerTextEdit edit = ComposerTextEdit::insertAtCaret(_text->text(), _text->caret(), inserted);
    applyEdit(edit.text, edit.caret);
}

void CreatePostScreen::applyEdit(const QString &text, int caret)
{
    // The field does not cut text set this way, so an insertion can go past the limit. The signal
    // it sends brings the new text into the state; render() then finds both equal and leaves the
    // caret where it was put.
    _text->setComposerText(text, caret);
    _text->setFocus(Qt::OtherFocusReason);
}

void CreatePostScreen::_showEmojiPicker()
{
    auto *picker = new EmojiPicker;
    picker->setFixedHeight(emojiPanelHeight);
    QPointer<CreatePostScreen> self(this);
    // With this as context, the connection ends when the screen is destroyed. The picker is the
    // sender, so its raw pointer is valid while the slot runs. One choice inserts the emoji and
    // closes the sheet.
    connect(picker, &EmojiPicker::emojiChosen, this, [self, picker](const QString &emoji) {
        if (self)
            self->insertAtCaret(emoji);
        if (BottomSheet *sheet = BottomSheet::of(picker))
            sheet->dismiss();
    });
    BottomSheetOptions options;
    options.background = &AppColors::background;
    startDetached([](QCoro::Task<QVariant> opening) -> QCoro::Task<> { co_await std::move(opening); }(
                                                        BottomSheet::open(this, picker, options)),
                  QStringLiteral("composer emoji"));
}

void CreatePostScreen::_showMentionPicker()
{
    // Losing focus does not lose the caret: caret() depends on _caretPlaced and the text cursor,
    // so the mention lands where the user left off.
    _text->clearFocus();
    QPointer<CreatePostScreen> self(this);
    MentionTopicPicker::showMentions(this, [self](const QString &username) {
        if (self)
            self->insertAtCaret(QLatin1Char('@') + username + QLatin1Char(' '));
    });
}

void CreatePostScreen::_showTopicPicker()
{
    _text->clearFocus();
    // Taken before the picker opens, because a cancelled pick is worked out from the text and
    // caret as they were at that moment. A chosen topic uses the field's current values instead.
    const int caret = _text->caret();
    const QString text = _text->text();
    QPointer<CreatePostScreen> self(this);
    MentionTopicPicker::showTopics(
        this,
        [self](const QString &topic) {
        if (self)
            self->insertAtCaret(QLatin1Char('#') + topic + QLatin1Char(' '));
        },
        [self, caret, text](const QString &typed) {
        if (!self)
            return;
        const ComposerTextEdit edit = ComposerTextEdit::insertCancelledTopic(text, caret, typed);
        // When the helper returns the same text, the field is left alone and keeps its caret and
        // selection; it just gets the focus back.
        if (edit.text != text)
            self->_text->setComposerText(edit.text, edit.caret);
        self->_text->setFocus(Qt::OtherFocusReason);
    });
}

void CreatePostScreen::_previewImage(int index)
{
    ComposerImagePreview::show(this, _notifier->state().imageBytes, index);
}

void CreatePostScreen::_submitPost()
{
    QPointer<CreatePostScreen> self(this);
    startDetached(
        [](QPointer<CreatePostScreen> self, QCoro::Task<CreatePostNotifier::SubmitResult> submitting) -> QCoro::Task<> {
            const CreatePostNotifier::SubmitResult result = co_await std::move(submitting);
            if (!self)
                co_return;
            // A new post ends the page with true, an edit with the saved post, which editOwnPost()
            // unpacks. Other outcomes leave the page open, with errorText shown by render() if the
            // state has one.
            if (result.outcome == CreatePostNotifier::Outcome::Created)
                self->finish(true);
            else if (result.outcome == CreatePostNotifier::Outcome::Saved && result.post)
                self->finish(QVariant::fromValue(*result.post));
        }(self, _notifier->submitPost()),
        QStringLiteral("composer publish"));
}

void CreatePostScreen::_closeScreen()
{
    // Must come before finish(), which disposes the notifier that holds the draft's values.
    // Closing an edit saves nothing, and its empty result tells editOwnPost() that there is no
    // edited post.
    if (!_notifier->isEditing())
        startDetached(_notifier->saveDraft(), QStringLiteral("composer draft"));
    finish(QVariant());
}

void CreatePostScreen::finish(const QVariant &result)
{
    // Set first, so that a window close or application quit arriving from here on does not save a
    // draft.
    _finished = true;
    // Nothing that is still running changes this screen any more.
    _notifier->dispose();
    // Sent before the pop, while the screen is still in its route. Without a Navigator this signal
    // is the one report of the result.
    Q_EMIT finished(result);
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(result);
}
