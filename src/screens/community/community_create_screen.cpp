/*
 * Builds a two-step form that creates a community: name, texts and pictures on the first page, the
 * join policy on the second. setStep is the gate between the pages, and the bar button, the title
 * and the progress strip follow the step it stores. A picked or dropped picture takes one path: it
 * is read, reduced, uploaded, and its address kept in a member until _submit puts it into the
 * request body. The coroutines run detached, so after a suspension they look at a QPointer to the
 * screen before touching it. Flags for each upload and for the submission block repeats and drive
 * what the buttons show.
 */
#include "screens/community/community_create_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/images/picture_scaling.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/file_drop_target.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/conversations/conversation_list_reload.h"
#include "screens/community/community_view_parts.h"
#include "services/api/api_failure_message.h"
#include "services/api/communities/community_api_service.h"
#include "services/api/upload_service.h"
#include "utils/picked_pictures.h"
#include "utils/picker_error_utils.h"
#include "utils/picture_fit.h"

#include <QHBoxLayout>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace CommunityViewParts;

namespace {

// This helper and the three after it ask AppColors at each call and cache nothing, so a refresh
// that runs again picks up the colours in force at that moment.
QColor tertiary()
{
    return AppColors::textTertiary();
}

QColor secondary()
{
    return AppColors::textSecondary();
}

QColor surface()
{
    return AppColors::surface();
}

QColor rule()
{
    return AppColors::borderLight();
}

// The two numbered dots and the line between them.
class StepProgress : public QWidget {
public:
    // The pointer leads to the screen's own _step, so the strip holds no copy that could go stale;
    // setStep only has to ask for a repaint. It must not outlive the int it points to.
    explicit StepProgress(const int *step) : _step(step) { setFixedHeight(56); }

protected:
    // Lays out dot, label, line, dot, label from the two edges inward. With a width of 400 and a
    // label 48 wide, the first dot spans x 20 to 47, the second starts at 380 - 48 - 8 - 28 = 296,
    // and the line runs from 113 to 286.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int left = 20;
        const int right = width() - 20;
        const QString labels[] = {QStringLiteral("基础资料"), QStringLiteral("加入方式")};
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        // The width of the first label stands for both, which fits because both have four
        // characters; a longer second label would run past the space kept for it at the right
        // edge.
        const int labelWidth = painter.fontMetrics().horizontalAdvance(labels[0]);
        const QRect firstDot(left, 8, 28, 28);
        const QRect secondDot(right - labelWidth - 8 - 28, 8, 28, 28);
        for (int i = 0; i < 2; ++i) {
            const QRect dot = i == 0 ? firstDot : secondDot;
            // A dot is lit once its step is reached, so on step 2 both are lit and on step 1 only
            // the first.
            const bool active = *_step >= i + 1;
            painter.setPen(active ? Qt::NoPen : QPen(tertiary(), 1.5));
            painter.setBrush(active ? AppColors::accent() : QColor(Qt::transparent));
            // Drawn one pixel inside its rectangle so that the 1.5 pixel outline of an unlit dot
            // is not cut off.
            painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
            painter.setPen(active ? QColor(Qt::white) : secondary());
            painter.drawText(dot, Qt::AlignCenter, QString::number(i + 1));
            painter.setPen(active ? AppColors::accent() : secondary());
            painter.drawText(QRect(dot.right() + 8, dot.top(), labelWidth + 4, dot.height()), Qt::AlignVCenter,
                             labels[i]);
        }
        QColor line = *_step >= 2 ? AppColors::accent() : tertiary();
        if (*_step < 2)
            line.setAlphaF(0.22);
        const int lineLeft = firstDot.right() + 8 + labelWidth + 10;
        const int lineRight = secondDot.left() - 10;
        // A strip narrower than its parts would give a negative length; qMax turns that into an
        // empty line.
        painter.fillRect(QRect(lineLeft, firstDot.center().y() - 1, qMax(0, lineRight - lineLeft), 2), line);
    }

private:
    const int *_step;
};

// A policy card reports a click anywhere on it.
class PolicyCard : public QWidget {
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onTap)
            onTap();
    }
};

// Picked pictures go up as JPEG of this quality once reduced.
constexpr int communityPictureQuality = 90;

// Cuts the centre square out of a picture and clips it to a circle, at twice the given side for
// sharp display. For side 48, a 200 by 100 picture is scaled to 192 by 96 and the 96 columns from
// x = 48 are drawn. A null picture gives a null pixmap.
QPixmap roundPicture(const QImage &picture, int side)
{
    if (picture.isNull())
        return {};
    const QImage image = smoothlyScaled(picture, QSize(side * 2, side * 2), Qt::KeepAspectRatioByExpanding);
    QPixmap rounded(side * 2, side * 2);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(rounded.rect());
    painter.setClipPath(clip);
    painter.drawImage(QRect(0, 0, side * 2, side * 2), image,
                      QRect((image.width() - side * 2) / 2, (image.height() - side * 2) / 2, side * 2, side * 2));
    // Painting ends before the device pixel ratio is set, so the coordinates above count raw
    // pixels, not logical ones.
    painter.end();
    rounded.setDevicePixelRatio(2.0);
    return rounded;
}

// The height is fixed to the given number of lines plus 20 pixels for the frame and margins, so
// longer text scrolls instead of stretching the form. At a line spacing of 17, three lines give 71
// pixels.
QPlainTextEdit *textArea(const QString &hint, int lines)
{
    auto *area = new PlainTextField;
    area->setPlaceholderText(hint);
    area->setFixedHeight(area->fontMetrics().lineSpacing() * lines + 20);
    return area;
}

// The field is handed over: adding it to the layout makes the block its parent, so it is deleted
// with the block.
QWidget *fieldBlock(const QString &caption, QWidget *field)
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(caption, 13, secondary()));
    column->addWidget(field);
    return block;
}

} // namespace

// The order here is the order of the cards, and refreshPolicies pairs card and option by index.
// The first string of an option is what _submit sends as join_policy; the other two are only
// shown.
const QList<CommunityCreateScreen::PolicyOption> &CommunityCreateScreen::joinPolicyOptions()
{
    static const QList<PolicyOption> options{
        {QStringLiteral("approval"), QStringLiteral("需要审核"), QStringLiteral("申请后由管理员审核通过才能加入")},
        {QStringLiteral("open"), QStringLiteral("开放加入"), QStringLiteral("任何人可直接加入")},
        {QStringLiteral("invite"), QStringLiteral("仅邀请"), QStringLiteral("只能通过邀请链接加入")},
    };
    return options;
}

// Without a picker from the caller the file dialog one is used. The input fields are created here
// and placed later by _buildStep1, so they can be connected before the pages exist.
CommunityCreateScreen::CommunityCreateScreen(QWidget *parent, std::shared_ptr<ImagePicker> picker)
    : QWidget(parent), _picker(picker ? std::move(picker) : ImagePicker::fileDialog()), _name(new QLineEdit),
      _description(textArea(QStringLiteral("用一两句话说明这里适合谁、讨论什么"), 3)),
      _rules(textArea(QStringLiteral("例如：真诚交流、尊重差异、原创优先"), 4)),
      _bar(new AppBar(QStringLiteral("创建一个有温度的社群"))), _barAction(new QPushButton(QStringLiteral("下一步"))),
      _steps(new QStackedWidget)
{
    setAutoFillBackground(true);
    _name->setPlaceholderText(QStringLiteral("例如：独立开发者咖啡馆"));
    _name->setMaxLength(nameLimit);
    connect(_name, &QLineEdit::textChanged, this, &CommunityCreateScreen::_refreshNameState);
    // Cuts overlong text back to the limit. setPlainText emits textChanged again, but the second
    // pass finds the text exactly at the limit and stops there. It also puts the cursor at the
    // start, hence the move to the end.
    connect(_description, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = _description->toPlainText();
        if (text.size() > descriptionLimit) {
            _description->setPlainText(text.left(descriptionLimit));
            _description->moveCursor(QTextCursor::End);
        }
    });
    _barAction->setObjectName(QStringLiteral("barAction"));
    _barAction->setFlat(true);
    _barAction->setCursor(Qt::PointingHandCursor);
    // One button serves both directions: forward on step 1, back on step 2. setStep may refuse
    // either.
    connect(_barAction, &QPushButton::clicked, this, [this] { setStep(_step == 1 ? 2 : 1); });
    _bar->addTrailing(_barAction);
    _progress = new StepProgress(&_step);
    // The pages must be added in this order, since setStep shows page index step - 1.
    _steps->addWidget(_buildStep1());
    _steps->addWidget(_buildStep2());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_bar);
    column->addWidget(_progress);
    column->addWidget(_steps, 1);
    // Whatever depends on theme colours but also on state is redone through the two refresh
    // methods, so a theme change keeps the chosen policy and the pictures.
    followTheme(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::background());
        setPalette(palette);
        _barAction->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; font-size: 15px; "
                           "font-weight: 600; padding: 0 12px; } QPushButton:disabled { color: %2; }")
                .arg(AppColors::accent().name(), tertiary().name()));
        refreshPictures();
        refreshPolicies();
    });
    // The name starts empty, so this leaves both ways forward disabled until something is typed.
    _refreshNameState();
}

// The name field is a child and is deleted by the QWidget destructor, after this class's own part
// is gone. Cutting the connection first keeps a late textChanged from calling _refreshNameState on
// a half-destroyed screen.
CommunityCreateScreen::~CommunityCreateScreen()
{
    disconnect(_name, nullptr, this, nullptr);
}

// An index outside the list gives a null pointer rather than an assertion.
QWidget *CommunityCreateScreen::policyCard(int index) const
{
    return _policyCards.value(index);
}

// A name made of spaces alone counts as empty, the same trimming _submit applies.
bool CommunityCreateScreen::_canContinue() const
{
    return !_name->text().trimmed().isEmpty();
}

// The bar button depends on the name only on step 1; on step 2 it is the way back and setStep
// decides its state. _continue is tested because the signal is connected before _buildStep1
// creates that button.
void CommunityCreateScreen::_refreshNameState()
{
    if (_step == 1)
        _barAction->setEnabled(_canContinue());
    if (_continue)
        _continue->setEnabled(_canContinue());
}

// Refuses step 2 without a name and step 1 while a submission runs; otherwise it brings page,
// title, bar button and strip in line with the step. Calling it with the current step is a plain
// refresh, which _submit uses to lock and unlock the way back. The step must be 1 or 2, as it also
// gives the page index.
void CommunityCreateScreen::setStep(int step)
{
    if (step == 2 && !_canContinue())
        return;
    if (step == 1 && _submitting)
        return;
    _step = step;
    _steps->setCurrentIndex(step - 1);
    // The title is found as the first PlainLabel under the bar, so another such label placed ahead
    // of it would receive the text instead.
    if (auto *title = _bar->findChild<PlainLabel *>())
        title->setText(step == 1 ? QStringLiteral("创建一个有温度的社群") : QStringLiteral("加群设置"));
    _barAction->setText(step == 1 ? QStringLiteral("下一步") : QStringLiteral("上一步"));
    _barAction->setEnabled(step == 1 ? _canContinue() : !_submitting);
    _progress->update();
}

// The value is not checked against the options: an unknown one would leave no card marked and
// would still be sent by _submit.
void CommunityCreateScreen::choosePolicy(const QString &value)
{
    _joinPolicy = value;
    refreshPolicies();
}

QWidget *CommunityCreateScreen::_buildStep1()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(16);
    auto *heading = label(QStringLiteral("创建一个有温度的社群"), 22, &AppColors::textPrimary, true);
    QFont font = heading->font();
    font.setWeight(QFont::ExtraBold);
    heading->setFont(font);
    column->addWidget(heading);
    auto *intro = label(QStringLiteral("清晰的主题和友好的规则，会让第一批成员更愿意留下来。"), 14, secondary());
    intro->setWordWrap(true);
    column->addWidget(intro);

    _avatarButton = new QPushButton;
    _avatarButton->setObjectName(QStringLiteral("avatarPicker"));
    _avatarButton->setFixedSize(96, 96);
    _avatarButton->setCursor(Qt::PointingHandCursor);
    _avatarButton->setToolTip(QStringLiteral("上传头像"));
    // A click handler cannot await, so the coroutine is started detached, with a label naming the
    // task.
    connect(_avatarButton, &QPushButton::clicked, this,
            [this] { startDetached(_pickCommunityAvatar(), QStringLiteral("community avatar")); });
    // When several files are dropped at once, only the first is taken.
    FileDropTarget::install(_avatarButton, [this](const QStringList &paths) {
        startDetached(_takeDroppedImage(true, paths.constFirst()), QStringLiteral("dropped community avatar"));
    });
    auto *avatarColumn = new QVBoxLayout;
    avatarColumn->setSpacing(6);
    avatarColumn->addWidget(_avatarButton, 0, Qt::AlignHCenter);
    avatarColumn->addWidget(label(QStringLiteral("上传头像"), 13, secondary()), 0, Qt::AlignHCenter);
    column->addLayout(avatarColumn);

    column->addWidget(fieldBlock(QStringLiteral("社群名称 *"), _name));
    column->addWidget(fieldBlock(QStringLiteral("社群简介"), _description));
    column->addWidget(fieldBlock(QStringLiteral("社群规则（可选）"), _rules));

    _coverButton = new QPushButton;
    _coverButton->setObjectName(QStringLiteral("coverPicker"));
    _coverButton->setFixedHeight(112);
    _coverButton->setCursor(Qt::PointingHandCursor);
    _coverButton->setToolTip(QStringLiteral("上传封面图"));
    connect(_coverButton, &QPushButton::clicked, this,
            [this] { startDetached(_pickCommunityCover(), QStringLiteral("community cover")); });
    FileDropTarget::install(_coverButton, [this](const QStringList &paths) {
        startDetached(_takeDroppedImage(false, paths.constFirst()), QStringLiteral("dropped community cover"));
    });
    column->addWidget(fieldBlock(QStringLiteral("封面图（可选）"), _coverButton));

    _continue = new QPushButton(QStringLiteral("继续设置加入方式"));
    _continue->setObjectName(QStringLiteral("continueButton"));
    _continue->setMinimumHeight(46);
    _continue->setCursor(Qt::PointingHandCursor);
    followTheme(_continue, [button = _continue] {
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                             "border-radius: 23px; font-weight: 600; font-size: 15px; }"
                                             "QPushButton:disabled { background: %2; color: %3; }")
                                  .arg(AppColors::accent().name(), rule().name(), tertiary().name()));
    });
    connect(_continue, &QPushButton::clicked, this, [this] { setStep(2); });
    column->addWidget(_continue);
    column->addStretch();

    auto *scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    // The form takes the width of the viewport, so the wrapped texts break there instead of
    // forcing a horizontal scroll bar.
    scroller->setWidgetResizable(true);
    scroller->setWidget(form);
    return scroller;
}

// Makes one card per join option and then the create button. The cards go into _policyCards in
// option order, which refreshPolicies relies on.
QWidget *CommunityCreateScreen::_buildStep2()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(10);
    auto *heading = label(QStringLiteral("选择成员加入方式"), 22, &AppColors::textPrimary, true);
    column->addWidget(heading);
    auto *intro = label(QStringLiteral("先保证交流质量，再逐步扩大规模。默认推荐审核制。"), 14, secondary());
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(6);
    for (const PolicyOption &option : joinPolicyOptions()) {
        auto *card = new PolicyCard;
        card->setObjectName(QStringLiteral("policyCard"));
        // A plain QWidget subclass does not paint a style sheet's background and border by itself;
        // without this attribute the card's outline would not appear.
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        auto *mark = new PlainLabel;
        mark->setObjectName(QStringLiteral("radioMark"));
        setFontStyle(mark, 18);
        row->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(label(option.label, 15, &AppColors::textPrimary, true));
        auto *desc = label(option.desc, 13, secondary());
        desc->setWordWrap(true);
        texts->addWidget(desc);
        row->addLayout(texts, 1);
        // The lambda below keeps its own copy of the value, so it does not depend on the loop
        // variable.
        const QString value = option.value;
        card->onTap = [this, value] { choosePolicy(value); };
        _policyCards.append(card);
        column->addWidget(card);
    }
    column->addSpacing(24);
    _create = new QPushButton(QStringLiteral("创建社群"));
    _create->setObjectName(QStringLiteral("createButton"));
    _create->setMinimumHeight(46);
    _create->setCursor(Qt::PointingHandCursor);
    // The ring lives hidden inside the button, and _submit looks it up by this object name to
    // show, centre and hide it; the two names must stay equal.
    auto *spinner = new ProgressRing(_create, 20, 2);
    spinner->setObjectName(QStringLiteral("createSpinner"));
    spinner->setColor(Qt::white);
    spinner->hide();
    followTheme(_create, [button = _create] {
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                             "border-radius: 23px; font-weight: 600; font-size: 15px; }"
                                             "QPushButton:disabled { background: %2; }")
                                  .arg(AppColors::accent().name(), AppColors::accent().lighter(130).name()));
    });
    connect(_create, &QPushButton::clicked, this,
            [this] { startDetached(_submit(), QStringLiteral("community create")); });
    column->addWidget(_create);
    column->addStretch();
    auto *scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(form);
    return scroller;
}

// Redraws the cards from _joinPolicy, the only record of the choice, so the marks cannot disagree
// with what is submitted.
void CommunityCreateScreen::refreshPolicies()
{
    const auto &options = joinPolicyOptions();
    for (int i = 0; i < _policyCards.size(); ++i) {
        QWidget *card = _policyCards.at(i);
        const bool chosen = options.at(i).value == _joinPolicy;
        card->setProperty("chosen", chosen);
        QColor border = tertiary();
        border.setAlphaF(0.16);
        // The selector names the card, which keeps the border off its child labels. The unchosen
        // colour is written with its alpha, since the default name() would drop the transparency
        // set above.
        card->setStyleSheet(QStringLiteral("#policyCard { border: 1px solid %1; border-radius: 16px; }")
                                .arg(chosen ? AppColors::accent().name() : border.name(QColor::HexArgb)));
        auto *mark = card->findChild<PlainLabel *>(QStringLiteral("radioMark"));
        mark->setText(chosen ? QStringLiteral("◉") : QStringLiteral("○"));
        setTextColor(mark, chosen ? AppColors::accent() : tertiary());
    }
}

// Derives the whole look of both picture buttons from the flags and stored pictures, so it can be
// called after any change. An upload in progress wins over a preview, and a preview wins over the
// placeholder icon.
void CommunityCreateScreen::refreshPictures()
{
    if (!_avatarButton)
        return;
    // Creates the ring the first time a button is busy and reuses it later. It is centred again at
    // each call because the cover button's width follows the window.
    const auto placeSpinner = [](QPushButton *button, bool busy) {
        auto *ring = button->findChild<ProgressRing *>();
        if (!ring && busy) {
            ring = new ProgressRing(button);
            ring->setColor(AppColors::accent());
        }
        if (ring) {
            ring->move((button->width() - ring->width()) / 2, (button->height() - ring->height()) / 2);
            ring->setVisible(busy);
        }
    };
    _avatarButton->setStyleSheet(QStringLiteral("QPushButton#avatarPicker { background: %1; border: none; "
                                                "border-radius: 48px; }")
                                     .arg(surface().name()));
    // A disabled button cannot open a second picker while its own upload runs; the other button
    // stays usable.
    _avatarButton->setEnabled(!_avatarUploading);
    if (_avatarUploading)
        _avatarButton->setIcon(QIcon());
    else if (_avatarPreview)
        _avatarButton->setIcon(QIcon(roundPicture(_avatarShown, 48)));
    else
        _avatarButton->setIcon(
            QIcon(SvgIcon::pixmap(iconPath + QStringLiteral("photo_camera.svg"), {32, 32}, tertiary(), 2.0)));
    _avatarButton->setIconSize(_avatarPreview && !_avatarUploading ? QSize(96, 96) : QSize(32, 32));
    placeSpinner(_avatarButton, _avatarUploading);

    _coverButton->setStyleSheet(QStringLiteral("QPushButton#coverPicker { background: %1; border: 1px solid %2; "
                                               "border-radius: 16px; color: %3; font-size: 12px; }")
                                    .arg(surface().name(), rule().name(), tertiary().name()));
    _coverButton->setEnabled(!_coverUploading);
    if (_coverUploading) {
        _coverButton->setIcon(QIcon());
        _coverButton->setText(QString());
    } else if (_coverPreview) {
        // The box is the button less its one pixel border: 112 - 2 = 110 high, and 398 wide for a
        // width of 400. The lower bound of 1 keeps the size valid before the button has a real
        // width.
        const QSize box(qMax(1, _coverButton->width() - 2), 110);
        // The picture is scaled until it covers the box and the crop starts at the top left
        // corner, so the surplus goes at the bottom or the right. An 800 by 400 picture in a 398
        // by 110 box becomes 398 by 199, and its upper 110 rows are shown.
        _coverButton->setIcon(QIcon(QPixmap::fromImage(
            smoothlyScaled(_coverShown, box, Qt::KeepAspectRatioByExpanding).copy(QRect(QPoint(), box)))));
        _coverButton->setIconSize(box);
        _coverButton->setText(QString());
    } else {
        _coverButton->setIcon(
            QIcon(SvgIcon::pixmap(iconPath + QStringLiteral("add_photo_alternate.svg"), {32, 32}, tertiary(), 2.0)));
        _coverButton->setIconSize({32, 32});
        _coverButton->setText(QStringLiteral(" 上传封面图"));
    }
    placeSpinner(_coverButton, _coverUploading);
}

QCoro::Task<> CommunityCreateScreen::_pickCommunityAvatar()
{
    auto picking = _pickCommunityImage(true);
    co_await std::move(picking);
}

QCoro::Task<> CommunityCreateScreen::_pickCommunityCover()
{
    auto picking = _pickCommunityImage(false);
    co_await std::move(picking);
}

// Asks the picker for a picture, reads its bytes and passes them to _useCommunityImage. A
// cancelled dialog ends quietly; a failure to pick or read is reported and ends there too.
QCoro::Task<> CommunityCreateScreen::_pickCommunityImage(bool avatar)
{
    if (avatar ? _avatarUploading : _coverUploading)
        co_return;
    // The screen may be closed while the dialog is open or the file is being read; this pointer
    // then turns null and the coroutine stops without touching members.
    QPointer<CommunityCreateScreen> self(this);
    // The coroutine holds its own share of the picker, which therefore survives the screen until
    // the picking has finished.
    std::shared_ptr<ImagePicker> picker = _picker;
    QByteArray bytes;
    QString fileName;
    try {
        auto picking = picker->pickImage(this, 90);
        const std::optional<PickedFile> picked = co_await std::move(picking);
        if (!picked || !self)
            co_return;
        fileName = picked->name();
        auto reading = picked->readAsBytes();
        bytes = co_await std::move(reading);
        if (!self)
            co_return;
    } catch (...) {
        if (self)
            showPickerErrorSnackBar(this, std::current_exception(), QStringLiteral("相册"));
        co_return;
    }
    QCoro::Task<> using_ = _useCommunityImage(avatar, std::move(bytes), fileName);
    co_await std::move(using_);
}

// A file dropped from a file manager onto the avatar or the cover is taken as a picked one.
QCoro::Task<> CommunityCreateScreen::_takeDroppedImage(bool avatar, QString path)
{
    // The same test as for picking, so a drop during an upload of that picture is ignored.
    if (avatar ? _avatarUploading : _coverUploading)
        co_return;
    QPointer<CommunityCreateScreen> self(this);
    // The file object is a local of the coroutine and so lives through the read awaited below; its
    // name is still needed afterwards.
    const PickedFile file = PickedFile::fromPath(path);
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> reading = file.readAsBytes();
        bytes = co_await std::move(reading);
    } catch (const PickedFileReadError &) {
        // An unreadable file is reported with the same wording as a file that is no picture.
        if (self)
            _showSnackBar(UnreadablePictureError(file.name()).userText());
        co_return;
    }
    if (!self)
        co_return;
    QCoro::Task<> using_ = _useCommunityImage(avatar, std::move(bytes), file.name());
    co_await std::move(using_);
}

// The picture checked and reduced, shown, then uploaded; its address is kept for the community.
QCoro::Task<> CommunityCreateScreen::_useCommunityImage(bool avatar, QByteArray bytes, QString fileName)
{
    // The flag is raised before the first co_await, so a second pick or drop for the same picture
    // is turned away from here on. Avatar and cover have separate flags and can be handled at the
    // same time.
    QPointer<CommunityCreateScreen> self(this);
    (avatar ? _avatarUploading : _coverUploading) = true;
    refreshPictures();
    // A picture without a name is called picture.jpg, so the upload has a file name in any case.
    QCoro::Task<std::optional<NamedPicture>> fitting =
        _fitCommunityImage(NamedPicture{bytes, fileName.isEmpty() ? QStringLiteral("picture.jpg") : fileName}, avatar);
    const std::optional<NamedPicture> fitted = co_await std::move(fitting);
    if (!self)
        co_return;
    // Nothing came back because the picture could not be read, which _fitCommunityImage has
    // already told the user; only the flag and the button need putting back.
    if (!fitted) {
        (avatar ? _avatarUploading : _coverUploading) = false;
        refreshPictures();
        co_return;
    }
    (avatar ? _avatarPreview : _coverPreview) = fitted->bytes;
    // The uploading flag is still up, so the button goes on showing the ring; the new preview
    // appears with the refresh at the end.
    refreshPictures();
    try {
        auto uploading = UploadService::instance().uploadFittedImage(uploadFileOf(*fitted));
        const UploadResponse answer = co_await std::move(uploading);
        if (!self)
            co_return;
        QString address;
        if (answer.data) {
            // avatar_url is read only when url is missing altogether. An answer with just
            // avatar_url "a.jpg" gives "a.jpg", but a url of null is present, becomes an empty
            // string and counts as a failed upload.
            const QJsonValue url = answer.data->value(QLatin1String("url"));
            address = (url.isUndefined() ? answer.data->value(QLatin1String("avatar_url")) : url).toString();
        }
        // Success needs both the flag and an address, since the address is all that the community
        // request will carry.
        if (!answer.success || address.isEmpty())
            _showSnackBar(apiFailureMessage(answer, QStringLiteral("上传失败")));
        else
            (avatar ? _avatarUrl : _bannerUrl) = address;
    } catch (...) {
        if (!self)
            co_return;
        _showSnackBar(QStringLiteral("上传失败，请重试"));
    }
    (avatar ? _avatarUploading : _coverUploading) = false;
    // Reached after success and failure alike, so the button can be used again either way.
    refreshPictures();
}

// The picked picture checked and reduced to the width the community shows it at, and its small copy
// made, both on the thread pool; nothing when it is no picture, which the user is told.
QCoro::Task<std::optional<NamedPicture>> CommunityCreateScreen::_fitCommunityImage(NamedPicture picked, bool avatar)
{
    QPointer<CommunityCreateScreen> self(this);
    NamedPicture fitted;
    try {
        // Only the width is limited, to 720 for an avatar and 1600 for a cover; the height bound
        // is Qt's widget maximum, which in practice does not bind.
        QCoro::Task<NamedPicture> fitting =
            fitPicture(std::move(picked), QSize(avatar ? 720 : 1600, QWIDGETSIZE_MAX), communityPictureQuality);
        fitted = co_await std::move(fitting);
    } catch (const UnreadablePictureError &error) {
        if (self)
            _showSnackBar(error.userText());
        co_return std::nullopt;
    }
    // The copy is kept as a decoded image, so a redraw need not decode the full picture again. Its
    // sizes are twice those drawn: 96 for the avatar's side of 48, 220 for the cover's height of
    // 110.
    QCoro::Task<QImage> copying = smallCopyOf(fitted.bytes, avatar ? QSize(96, 96) : QSize(0, 220));
    const QImage shown = co_await std::move(copying);
    // The picture is returned even when the screen has gone; the caller makes its own test and
    // then skips the upload.
    if (self)
        (avatar ? _avatarShown : _coverShown) = shown;
    co_return fitted;
}

// Sends the form and, on success, replaces this page with the new community's. The flag set before
// the first co_await stops a second click from creating a second community.
QCoro::Task<> CommunityCreateScreen::_submit()
{
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        _showSnackBar(QStringLiteral("请输入社群名称"));
        co_return;
    }
    if (_submitting)
        co_return;
    _submitting = true;
    _create->setEnabled(false);
    _create->setText(QString());
    _create->findChild<ProgressRing *>(QStringLiteral("createSpinner"))->show();
    // Centred at each submission, as the button's width follows the window; 20 is the ring's size.
    // A button 300 by 46 puts it at (140, 13).
    _create->findChild<ProgressRing *>(QStringLiteral("createSpinner"))
        ->move((_create->width() - 20) / 2, (_create->height() - 20) / 2);
    // Run for its side effect: with _submitting set, it disables the bar's way back. The name
    // check above ensures that step 2 is not refused here.
    setStep(_step);
    QPointer<CommunityCreateScreen> self(this);
    // An address that was never obtained goes out as JSON null, so the key is present in the body
    // in any case.
    const auto orNull = [](const std::optional<QString> &value) { return value ? QJsonValue(*value) : QJsonValue(); };
    const QJsonObject body{{QStringLiteral("name"), name},
                           {QStringLiteral("description"), _description->toPlainText().trimmed()},
                           {QStringLiteral("rules"), _rules->toPlainText().trimmed()},
                           {QStringLiteral("join_policy"), _joinPolicy},
                           {QStringLiteral("avatar_url"), orNull(_avatarUrl)},
                           {QStringLiteral("banner_url"), orNull(_bannerUrl)}};
    try {
        auto creating = CommunityApiService::instance().create(body);
        const RawApiResponse answer = co_await std::move(creating);
        if (!self)
            co_return;
        // Data that is no object gives a null value and an object without the key gives an
        // undefined one; the branch below treats both as a failed creation.
        const QJsonValue created = answer.data && answer.data->isObject()
                                       ? answer.data->toObject().value(QLatin1String("community"))
                                       : QJsonValue();
        if (!answer.success) {
            _showSnackBar(apiFailureMessage(answer, QStringLiteral("创建失败，请重试")));
        } else if (created.isUndefined() || created.isNull()) {
            // The server reported success but sent no community, so there is no page to open and
            // the general failure text is shown.
            _showSnackBar(QStringLiteral("创建失败，请重试"));
        } else if (const QJsonValue id = created.toObject().value(QLatin1String("id")); id.isDouble()) {
            // The conversation list is reloaded before leaving, while this screen can still find
            // the container above it.
            if (ProviderContainer *container = ProviderContainer::of(this))
                container->read(conversationListReloadProvider)();
            if (Navigator *navigator = Navigator::of(this)) {
                // The task is moved into the small coroutine's parameter and so lives in its
                // frame; the lambda captures nothing that could dangle. It drops the QVariant
                // result, and an id of 42 opens /communities/42.
                startDetached(
                    [](QCoro::Task<QVariant> push) -> QCoro::Task<> {
                        co_await std::move(push);
                    }(navigator->pushReplacementNamed(QStringLiteral("/communities/%1").arg(id.toInteger()))),
                    QStringLiteral("community created"));
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        _showSnackBar(QStringLiteral("创建失败，请重试"));
    }
    // Tested again because the navigation above may have taken this screen away; restoring the
    // button is only for a screen that stays.
    if (!self)
        co_return;
    _submitting = false;
    _create->setEnabled(true);
    _create->setText(QStringLiteral("创建社群"));
    _create->findChild<ProgressRing *>(QStringLiteral("createSpinner"))->hide();
    // With the flag down again, the same refresh gives the way back its enabled state.
    setStep(_step);
}

// Uses this screen to find the host, so a coroutine must check that the screen still exists before
// calling it.
void CommunityCreateScreen::_showSnackBar(const QString &text)
{
    SnackBarHost::of(this).show(SnackBarRequest{text});
}
