/*
 * Shows the form that publishes a convention event or, given an event id, edits one. Pictures,
 * city, dates and tags go into _draft as they are chosen, while typed text stays in its fields
 * until draft() joins the two for _submit. _previews mirrors the draft's pictures, those kept from
 * the server first and newly added ones after, and both must change together. _kind selects the
 * loading, error or form view and also decides whether _submit may run. Network, picker and dialog
 * work runs in detached coroutines, which check a QPointer to the page after waiting before they
 * touch it.
 */
#include "screens/comic/comic_upload_page.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/images/picture_scaling.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/ui/forms/file_drop_target.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/layout/flow_layout.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/comic/comic_event_publisher.h"
#include "screens/comic/comic_date_dialog.h"
#include "screens/profile/settings/option_picker_sheet.h"
#include "services/api/comic/comic_service.h"
#include "utils/picked_pictures.h"
#include "utils/picker_error_utils.h"
#include "utils/picture_fit.h"
#include "widgets/comic/comic_event_look.h"
#include "widgets/states/error_state_widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int previewSide = 100;
// Picked pictures go up within this bound, as JPEG of this quality when they must be encoded again.
constexpr QSize comicPictureBound(1200, 1200);
constexpr int comicPictureQuality = 85;
constexpr int introLimit = 500;
// Bounds handed to the date dialogs. For the end date a chosen start replaces firstDay as the
// lower bound.
const QDate firstDay(2020, 1, 1);
const QDate lastDay(2030, 1, 1);

// Month and day without padding or year: 1 May 2025 becomes "5月1日". No date gives an empty string.
QString dayText(const std::optional<QDate> &date)
{
    return date ? QStringLiteral("%1月%2日").arg(date->month()).arg(date->day()) : QString();
}

// A preview of a picked picture, drawn from a small copy of its bytes made on the thread pool.
class BytesPreview : public QWidget {
public:
    explicit BytesPreview(const QByteArray &bytes)
    {
        setFixedSize(previewSide, previewSide);
        // The lambda captures nothing and takes the pointer and bytes as parameters, because
        // parameters are stored in the coroutine's frame. Captures would live in the temporary
        // lambda object, which is gone once this statement ends.
        startDetached(
            [](QPointer<BytesPreview> self, QByteArray picture) -> QCoro::Task<> {
                // Asked for at twice the side, 200 by 200, so that a display with a scale of 2
                // still has a pixel for each of its own.
                QCoro::Task<QImage> copying = smallCopyOf(std::move(picture), QSize(previewSide, previewSide) * 2);
                const QImage copy = co_await std::move(copying);
                // Pictures can be removed or rebuilt while the copy is being made, and this
                // preview goes with them.
                if (!self)
                    co_return;
                self->_image = copy;
                self->update();
            }(QPointer<BytesPreview>(this), bytes),
            QStringLiteral("comic picture preview"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(clip);
        // True until the copy arrives, and for good if the bytes gave no image; a plain rounded
        // tile stands in.
        if (_image.isNull()) {
            painter.fillRect(rect(), AppColors::surface());
            return;
        }
        // Scales until the tile is covered, then cuts out the middle. At a ratio of 1, a 200 by
        // 100 image keeps that size for the 100 by 100 tile, and the source starts at x = (200 -
        // 100) / 2 = 50, y = 0. Working in device pixels keeps it sharp on scaled displays.
        const QImage scaled = smoothlyScaled(_image, size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding);
        const QRectF source((scaled.width() - width() * devicePixelRatioF()) / 2,
                            (scaled.height() - height() * devicePixelRatioF()) / 2, width() * devicePixelRatioF(),
                            height() * devicePixelRatioF());
        painter.drawImage(QRectF(rect()), scaled, source);
    }

private:
    QImage _image;
};

QLabel *caption(const QString &text)
{
    auto *label = new PlainLabel(text);
    label->setObjectName(QStringLiteral("comicCaption"));
    setFontStyle(label, 14, QFont::DemiBold);
    label->setContentsMargins(0, 12, 0, 6);
    return label;
}

// A limit of 0 sets none, which leaves QLineEdit's own default of 32767 characters; the website
// and ticket fields use that.
FormTextField *textField(const QString &label, const QString &hint, int limit)
{
    auto *field = new FormTextField;
    field->setLabel(label);
    field->setHint(hint);
    if (limit > 0)
        field->lineEdit()->setMaxLength(limit);
    return field;
}

} // namespace

ComicUploadPage::ComicUploadPage(std::optional<qint64> eventId, QWidget *parent)
    : ComicUploadPage(std::move(eventId), ImagePicker::fileDialog(), parent)
{
}

// The widgets that other methods read are created in the initialiser list, so buildForm has only
// to lay them out and connect them. Filling the form from an existing event comes last, when the
// fields, chips and picture row are all in place.
ComicUploadPage::ComicUploadPage(std::optional<qint64> eventId, std::shared_ptr<ImagePicker> picker, QWidget *parent)
    : QWidget(parent), _eventId(std::move(eventId)), _picker(std::move(picker)), _publish(new QPushButton),
      _stack(new QStackedLayout), _loadingView(new QWidget), _formView(new QWidget), _pictureRow(new QWidget),
      _pictureLayout(new QHBoxLayout(_pictureRow)), _addPicture(new QPushButton(QStringLiteral("添加图片"))),
      _name(textField(QStringLiteral("漫展名称"), QStringLiteral("输入漫展名称"), 50)), _cityTile(new QPushButton),
      _cityText(new PlainLabel), _venue(textField(QStringLiteral("场馆"), QStringLiteral("输入举办场馆"), 100)),
      _startButton(new QPushButton), _endButton(new QPushButton), _intro(new PlainTextField),
      _website(textField(QStringLiteral("官网链接（可选）"), QStringLiteral("https://..."), 0)),
      _ticket(textField(QStringLiteral("票价信息（可选）"), QStringLiteral("如：50元/人"), 0))
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new AppBar(title());
    _publish->setText(QStringLiteral("发布"));
    _publish->setCursor(Qt::PointingHandCursor);
    _publish->setFixedHeight(32);
    auto *spinner = new ProgressRing(_publish, 16, 2);
    // setSubmitting finds the ring by this name. It is a bare child of the button, in no layout,
    // so it is also positioned there.
    spinner->setObjectName(QStringLiteral("publishSpinner"));
    spinner->setColor(Qt::white);
    spinner->hide();
    bar->addTrailing(_publish);
    connect(_publish, &QPushButton::clicked, this,
            [this] { startDetached(_submit(), QStringLiteral("comic publish")); });
    column->addWidget(bar);

    auto *spinnerColumn = new QVBoxLayout(_loadingView);
    auto *ring = new ProgressRing;
    ring->setColor(AppColors::accent());
    spinnerColumn->addWidget(ring, 0, Qt::AlignCenter);
    _stack->addWidget(_loadingView);
    buildForm(_formView);
    _stack->addWidget(_formView);
    column->addLayout(_stack, 1);

    followTheme(this, [this] { applyColours(); });
    // With an event id the load started below switches to the loading view before it first
    // suspends, so the empty form is not left on show.
    showKind(QStringLiteral("form"));
    rebuildPictures();
    showCity();
    showDates();
    // This and the event load may finish in either order: the city tile shows the name held in the
    // draft, and _cities serves just the selection sheet.
    startDetached(_loadCities(), QStringLiteral("comic cities"));
    if (_eventId)
        startDetached(_loadEventForEdit(), QStringLiteral("comic edit load"));
}

ComicUploadPage::~ComicUploadPage() = default;

QString ComicUploadPage::title() const
{
    return _eventId ? QStringLiteral("编辑漫展") : QStringLiteral("发布漫展");
}

// Lays out the fields from pictures down to ticket price. It has to run before applyColours,
// rebuildPictures and fillFrom, which rely on the chips, the captions and the picture row's place
// inside its scroll area.
void ComicUploadPage::buildForm(QWidget *form)
{
    auto *outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollingFormColumn(QMargins(16, 8, 16, 32), false);
    outer->addWidget(scroll);
    QVBoxLayout *column = scroll->column();

    column->addWidget(caption(QStringLiteral("封面图片（最多9张，第一张为封面）")));
    _pictureLayout->setContentsMargins(0, 0, 0, 0);
    _pictureLayout->setSpacing(8);
    auto *pictureScroll = new QScrollArea;
    pictureScroll->setFrameShape(QFrame::NoFrame);
    pictureScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pictureScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pictureScroll->setWidgetResizable(true);
    // The previews are 100 high; the other 14 pixels leave space for the horizontal scroll bar.
    pictureScroll->setFixedHeight(previewSide + 14);
    pictureScroll->setWidget(_pictureRow);
    pictureScroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget switches this on for the widget it is given, so it is switched off
    // after that call; the page's background then shows behind the previews.
    _pictureRow->setAutoFillBackground(false);
    pictureScroll->setObjectName(QStringLiteral("comicPictureRow"));
    column->addWidget(pictureScroll);
    _addPicture->setObjectName(QStringLiteral("comicAddPicture"));
    _addPicture->setCursor(Qt::PointingHandCursor);
    _addPicture->setFixedHeight(56);
    connect(_addPicture, &QAbstractButton::clicked, this,
            [this] { startDetached(_pickImages(), QStringLiteral("comic pictures")); });
    FileDropTarget::install(this, [this](const QStringList &paths) {
        startDetached(_takeDroppedPictures(paths), QStringLiteral("dropped comic pictures"));
    });
    column->addWidget(_addPicture);

    column->addSpacing(12);
    // A name of nothing but spaces counts as empty. _submit runs this check through validate().
    _name->setValidator([](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QStringLiteral("请输入漫展名称");
        return std::nullopt;
    });
    column->addWidget(_name);

    column->addWidget(caption(QStringLiteral("城市")));
    // The button has no text of its own: the city name is a label inside it, which showCity can
    // fill and colour apart from the two icons.
    auto *cityRow = new QHBoxLayout(_cityTile);
    cityRow->setContentsMargins(12, 0, 12, 0);
    cityRow->setSpacing(8);
    cityRow->addWidget(
        new SvgIconView(QStringLiteral("assets/icons/place.svg"), QSize(18, 18), &AppColors::textSecondary));
    setFontStyle(_cityText, 15);
    cityRow->addWidget(_cityText, 1);
    cityRow->addWidget(
        new SvgIconView(QStringLiteral("assets/icons/expand_more.svg"), QSize(18, 18), &AppColors::textSecondary));
    _cityTile->setObjectName(QStringLiteral("comicCityTile"));
    _cityTile->setFixedHeight(48);
    _cityTile->setCursor(Qt::PointingHandCursor);
    PointerMenus::bindMenuButton(_cityTile);
    connect(_cityTile, &QAbstractButton::clicked, this,
            [this] { startDetached(_chooseCity(), QStringLiteral("comic city sheet")); });
    column->addWidget(_cityTile);

    column->addSpacing(12);
    column->addWidget(_venue);

    auto *dates = new QHBoxLayout;
    dates->setSpacing(12);
    for (QPushButton *button : {_startButton, _endButton}) {
        button->setObjectName(QStringLiteral("comicDateButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(44);
        dates->addWidget(button, 1);
    }
    connect(_startButton, &QPushButton::clicked, this,
            [this] { startDetached(_pickStartDate(), QStringLiteral("comic start date")); });
    connect(_endButton, &QPushButton::clicked, this,
            [this] { startDetached(_pickEndDate(), QStringLiteral("comic end date")); });
    column->addSpacing(12);
    column->addLayout(dates);

    column->addWidget(caption(QStringLiteral("标签（可多选）")));
    auto *tags = new QWidget;
    auto *flow = new FlowLayout(tags, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &tag : ComicEventDraft::tagOptions) {
        auto *chip = new QPushButton(tag);
        chip->setObjectName(QStringLiteral("comicTagChip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        // Tags are kept in the order they were ticked: B then A gives B, A, and a tag unticked and
        // ticked again moves to the end. The contains test keeps duplicates out.
        connect(chip, &QPushButton::toggled, this, [this, tag](bool selected) {
            if (selected && !_draft.tags.contains(tag))
                _draft.tags.append(tag);
            else if (!selected)
                _draft.tags.removeAll(tag);
        });
        flow->addWidget(chip);
        _tagChips << chip;
    }
    column->addWidget(tags);

    column->addWidget(caption(QStringLiteral("漫展介绍")));
    _intro->setPlaceholderText(QStringLiteral("介绍一下这个漫展..."));
    _intro->setFixedHeight(_intro->fontMetrics().lineSpacing() * 5 + 20);
    // Cuts typed or pasted text back to the limit. setPlainText raises textChanged again, but that
    // inner call finds exactly 500 characters and returns, so it goes one level deep. The length
    // is in UTF-16 units, so many emoji count as two.
    connect(_intro, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = _intro->toPlainText();
        if (text.size() <= introLimit)
            return;
        _intro->setPlainText(text.left(introLimit));
        // setPlainText puts the cursor at the start, which would make further typing land before
        // the existing text.
        _intro->moveCursor(QTextCursor::End);
    });
    column->addWidget(_intro);

    column->addSpacing(12);
    // A hint to input methods such as an on-screen keyboard; it does not restrict what a hardware
    // keyboard can enter.
    _website->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    column->addWidget(_website);
    column->addSpacing(12);
    column->addWidget(_ticket);
    column->addStretch();
}

// The full draft is made here on request. The text members of _draft are written just by fillFrom
// and do not follow typing, so code that needs the current name, venue, introduction, website or
// ticket text must call this instead of reading _draft.
ComicEventDraft ComicUploadPage::draft() const
{
    ComicEventDraft draft = _draft;
    draft.name = _name->text();
    draft.venue = _venue->text();
    draft.intro = _intro->toPlainText();
    draft.website = _website->text();
    draft.ticketInfo = _ticket->text();
    return draft;
}

QList<QAbstractButton *> ComicUploadPage::removePictureButtons() const
{
    return _pictureRow->findChildren<QAbstractButton *>(QStringLiteral("comicRemovePicture"));
}

// A thrown error and an unsuccessful answer both leave _cities as it was, and the rest of the form
// stays usable.
QCoro::Task<> ComicUploadPage::_loadCities()
{
    QPointer<ComicUploadPage> self(this);
    try {
        // Held in the coroutine's frame, so the service outlives the request awaited below.
        ComicService comic;
        QCoro::Task<ApiResponse<QList<ComicCity>>> request = comic.getCities();
        const ApiResponse<QList<ComicCity>> answer = co_await std::move(request);
        if (self && answer.success && answer.data)
            _cities = *answer.data;
    } catch (...) {
        // No cities: the sheet stays empty.
    }
}

// Needs _eventId to be set, as it is dereferenced without a test; the constructor checks it, and
// the retry button exists only after a load started that way has failed. An exception, an
// unsuccessful answer and an answer without data all end as an empty event, and so in the error
// view.
QCoro::Task<> ComicUploadPage::_loadEventForEdit()
{
    showKind(QStringLiteral("loading"));
    QPointer<ComicUploadPage> self(this);
    std::optional<ComicEvent> event;
    try {
        ComicService comic;
        QCoro::Task<ApiResponse<ComicEvent>> request = comic.getEventDetail(*_eventId);
        const ApiResponse<ComicEvent> answer = co_await std::move(request);
        if (answer.success && answer.data)
            event = *answer.data;
    } catch (...) {
        event.reset();
    }
    // Placed after the try block so that the normal and the failed path both pass it before the
    // page is touched.
    if (!self)
        co_return;
    if (!event) {
        showKind(QStringLiteral("error"));
        co_return;
    }
    fillFrom(*event);
    showKind(QStringLiteral("form"));
}

// Replaces the whole draft with the event's data and brings every field, chip and preview into
// line with it. Anything entered earlier is lost, so it runs while the form is still hidden behind
// the loading view.
void ComicUploadPage::fillFrom(const ComicEvent &event)
{
    // _submit passes the event id on only once this is set.
    _eventLoaded = true;
    _draft = ComicEventDraft::fromEvent(event);
    _name->setText(_draft.name);
    _venue->setText(_draft.venue);
    _intro->setPlainText(_draft.intro);
    _website->setText(_draft.website);
    _ticket->setText(_draft.ticketInfo);
    // The kept pictures come first in _previews, in the same order as keptImageUrls; removePicture
    // depends on that.
    _previews.clear();
    for (const QString &url : std::as_const(_draft.keptImageUrls))
        _previews.append(Preview{url, {}});
    const QStringList chosen = _draft.tags;
    for (QAbstractButton *chip : std::as_const(_tagChips)) {
        // Without this, setChecked would run the chips' toggled handler and edit the tags just
        // loaded. With signals blocked, the draft keeps their order, and a tag that has no chip
        // stays in it.
        const QSignalBlocker quiet(chip);
        chip->setChecked(chosen.contains(chip->text()));
    }
    rebuildPictures();
    showCity();
    showDates();
    applyColours();
}

// "loading" and "error" have their own views; any other value shows the form. The value is stored
// because _submit refuses to run unless it is "form".
void ComicUploadPage::showKind(const QString &kind)
{
    _kind = kind;
    if (kind == QLatin1String("loading")) {
        _stack->setCurrentWidget(_loadingView);
        return;
    }
    if (kind == QLatin1String("error")) {
        // Made on the first failure and kept in the stack for later ones. Its button starts the
        // load again, which puts the loading view back.
        if (!_errorView) {
            _errorView = new ErrorStateWidget(QStringLiteral("加载失败"), [this] {
                startDetached(_loadEventForEdit(), QStringLiteral("comic edit retry"));
            });
            _stack->addWidget(_errorView);
        }
        _stack->setCurrentWidget(_errorView);
        return;
    }
    _stack->setCurrentWidget(_formView);
}

// Waits twice, for the picker and then for the pictures to be made ready, and the page may go away
// during either, so self is tested after each. An empty pick, such as a cancelled dialog, changes
// nothing.
QCoro::Task<> ComicUploadPage::_pickImages()
{
    QPointer<ComicUploadPage> self(this);
    try {
        QCoro::Task<QList<PickedFile>> picking = _picker->pickMultiImage(this, 85);
        const QList<PickedFile> picked = co_await std::move(picking);
        if (!self || picked.isEmpty())
            co_return;
        QCoro::Task<ReadyPictures> readying = readyPictures(picked, comicPictureBound, comicPictureQuality);
        const ReadyPictures ready = co_await std::move(readying);
        if (self)
            takePictures(ready);
    } catch (...) {
        // Errors from the picker and from readying the pictures both arrive here; with the page
        // gone there is nowhere to show them.
        if (self)
            showPickerErrorSnackBar(this, std::current_exception(), QStringLiteral("相册"));
    }
}

// Files dropped from a file manager are taken as picked ones.
QCoro::Task<> ComicUploadPage::_takeDroppedPictures(QStringList paths)
{
    QPointer<ComicUploadPage> self(this);
    QCoro::Task<ReadyPictures> readying =
        readyDroppedPictures(std::move(paths), comicPictureBound, comicPictureQuality);
    const ReadyPictures ready = co_await std::move(readying);
    if (self)
        takePictures(ready);
}

// Those that are no picture are named; of the rest, as many as there is room for join the pictures.
void ComicUploadPage::takePictures(const ReadyPictures &ready)
{
    if (!ready.unreadable.isEmpty())
        _showSnack(ready.unreadableText());
    // The first files win: with room for 2 out of 4, those at 0 and 1 are added and the other two
    // are left out.
    const int room = _draft.roomFor(ready.files.size());
    for (int i = 0; i < room; ++i) {
        // files and bytes are parallel lists, so one index serves both. Appending to the draft and
        // the previews in the same step keeps the two in matching order.
        _draft.pictures.append(ready.files.at(i));
        _previews.append(Preview{{}, ready.bytes.at(i)});
    }
    rebuildPictures();
}

// Builds the whole row anew after any change, because the remove buttons hold the index of their
// picture and a removal shifts all the later ones.
void ComicUploadPage::rebuildPictures()
{
    while (QLayoutItem *item = _pictureLayout->takeAt(0)) {
        // A click on a remove button leads here while that button, a child of the preview, is
        // still sending its signal, so the widget must not be deleted at once. The closing stretch
        // is an item without a widget.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // takeAt hands the item over to the caller, and deleting it does not delete its widget.
        delete item;
    }
    for (int i = 0; i < _previews.size(); ++i) {
        QWidget *preview;
        // A preview with a URL is a picture already on the server; one without is drawn from its
        // bytes.
        if (!_previews.at(i).url.isEmpty()) {
            auto *remote = new NetworkImageView;
            remote->setFit(NetworkImageView::Fit::Cover);
            remote->setCornerRadius(8);
            remote->setFixedSize(previewSide, previewSide);
            remote->setUrl(QUrl(ComicEventLook::mediaUrl(_previews.at(i).url)));
            preview = remote;
        } else {
            preview = new BytesPreview(_previews.at(i).bytes);
        }
        auto *remove = new QToolButton(preview);
        remove->setObjectName(QStringLiteral("comicRemovePicture"));
        remove->setToolTip(QStringLiteral("移除"));
        remove->setFixedSize(22, 22);
        remove->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), {14, 14}, Qt::white)));
        remove->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,150); border: none;"
                                             " border-radius: 11px; }"));
        // Top right corner: x = 100 - 26 = 74, and the button's 22 pixels end at 96, leaving 4 to
        // the edge, the same as above it.
        remove->move(previewSide - 26, 4);
        connect(remove, &QToolButton::clicked, this, [this, i] { removePicture(i); });
        _pictureLayout->addWidget(preview);
    }
    _pictureLayout->addStretch();
    // QScrollArea places its widget inside its viewport, hence two steps up from the row. An empty
    // row is hidden so that it takes no height.
    _pictureRow->parentWidget()->parentWidget()->setVisible(!_previews.isEmpty()); // the scroll area
    // The button goes once the limit is reached and comes back when a picture is removed.
    _addPicture->setVisible(_draft.pictureCount() < ComicEventDraft::maxPictures);
}

// Maps a position in the row to one of the draft's two lists. With 3 kept and 2 new pictures,
// index 1 removes the second kept URL, and index 4 removes new picture 4 - 3 = 1. An index outside
// the row is ignored.
void ComicUploadPage::removePicture(int index)
{
    if (index < 0 || index >= _previews.size())
        return;
    const int kept = int(_draft.keptImageUrls.size());
    if (index < kept)
        _draft.keptImageUrls.removeAt(index);
    else
        _draft.pictures.removeAt(index - kept);
    _previews.removeAt(index);
    rebuildPictures();
}

// The sheet works with strings, so city ids are turned into text for it, with an empty string when
// no city is chosen yet. Closing the sheet without a choice keeps the current city.
QCoro::Task<> ComicUploadPage::_chooseCity()
{
    QList<PickerOption> options;
    for (const ComicCity &city : std::as_const(_cities))
        options.append(PickerOption{QString::number(city.id), city.name});
    const QString current = _draft.cityId ? QString::number(*_draft.cityId) : QString();
    QPointer<ComicUploadPage> self(this);
    QCoro::Task<std::optional<QString>> picking =
        OptionPickerSheet::pick(this, QStringLiteral("选择城市"), options, current);
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    // Looked up by id in the present list, since the cities may have finished loading while the
    // sheet was open. If no city matches, the draft is left alone.
    for (const ComicCity &city : std::as_const(_cities)) {
        if (QString::number(city.id) == *chosen) {
            _setCity(city);
            break;
        }
    }
}

void ComicUploadPage::_setCity(const ComicCity &city)
{
    _draft.cityId = city.id;
    _draft.cityName = city.name;
    showCity();
}

// Whether a city is chosen goes by the id, not the name; without one the prompt appears in the
// paler colour.
void ComicUploadPage::showCity()
{
    const bool chosen = _draft.cityId.has_value();
    _cityText->setText(chosen ? _draft.cityName : QStringLiteral("请选择城市"));
    setTextColor(_cityText, chosen ? AppColors::textPrimary() : AppColors::textTertiary());
}

QCoro::Task<> ComicUploadPage::_pickStartDate()
{
    QPointer<ComicUploadPage> self(this);
    QCoro::Task<std::optional<QDate>> picking =
        ComicDateDialog::pick(this, _draft.startDate.value_or(QDate::currentDate()), firstDay, lastDay);
    const std::optional<QDate> day = co_await std::move(picking);
    if (self && day)
        _setStartDate(*day);
}

QCoro::Task<> ComicUploadPage::_pickEndDate()
{
    QPointer<ComicUploadPage> self(this);
    // Opens at the end date, else at the start date, else today. With a start of 3 May and no end
    // yet, 3 May is both the opening day and the earliest day passed to the dialog.
    const QDate initial = _draft.endDate.value_or(_draft.startDate.value_or(QDate::currentDate()));
    QCoro::Task<std::optional<QDate>> picking =
        ComicDateDialog::pick(this, initial, _draft.startDate.value_or(firstDay), lastDay);
    const std::optional<QDate> day = co_await std::move(picking);
    if (self && day)
        _setEndDate(*day);
}

void ComicUploadPage::_setStartDate(const QDate &date)
{
    _draft.startDate = date;
    showDates();
}

void ComicUploadPage::_setEndDate(const QDate &date)
{
    _draft.endDate = date;
    showDates();
}

void ComicUploadPage::showDates()
{
    _startButton->setText(_draft.startDate ? dayText(_draft.startDate) : QStringLiteral("开始日期"));
    _endButton->setText(_draft.endDate ? dayText(_draft.endDate) : QStringLiteral("结束日期"));
    // applyColours reads this property to choose between the prompt and the normal text colour, so
    // it has to be set before that call.
    _startButton->setProperty("unset", !_draft.startDate);
    _endButton->setProperty("unset", !_draft.endDate);
    applyColours();
}

// Checks first, then locks the button and publishes. A refusal by any check leaves the form as it
// was, and success closes the page.
QCoro::Task<> ComicUploadPage::_submit()
{
    if (_submitting || _kind != QLatin1String("form"))
        co_return; // still loading the event, or it could not be read: nothing may be created in its place
    // The name is checked ahead of the rest so that its error appears at the field; problems found
    // in the draft are told in a snack bar.
    if (!_name->validate())
        co_return;
    // A copy taken now, so edits made while publishing runs do not reach what is being sent.
    const ComicEventDraft sending = draft();
    const ComicEventDraft::Problem problem = sending.firstProblem();
    if (problem != ComicEventDraft::Problem::none) {
        _showSnack(ComicEventDraft::problemText(problem));
        co_return;
    }
    // Set before the first wait, so that a second click is turned away by the test at the top.
    setSubmitting(true);
    QPointer<ComicUploadPage> self(this);
    const std::optional<qint64> target = _eventId && _eventLoaded ? _eventId : std::nullopt;
    QCoro::Task<ComicEventPublisher::Outcome> publishing = ComicEventPublisher().publish(sending, target);
    const ComicEventPublisher::Outcome outcome = co_await std::move(publishing);
    if (!self)
        co_return;
    setSubmitting(false);
    // The form stays open with its contents, so the user can correct something and publish again.
    if (!outcome.success) {
        _showSnack(outcome.message);
        co_return;
    }
    // The true is the result the opener receives; the timeline page uses it to reload from the
    // server.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(true);
}

void ComicUploadPage::setSubmitting(bool submitting)
{
    _submitting = submitting;
    _publish->setEnabled(!submitting);
    _publish->setText(submitting ? QString() : QStringLiteral("发布"));
    auto *spinner = _publish->findChild<ProgressRing *>(QStringLiteral("publishSpinner"));
    // Centred by hand at each switch: in a button 90 wide, a ring 16 wide goes to x = (90 - 16) /
    // 2 = 37.
    spinner->move((_publish->width() - spinner->width()) / 2, (_publish->height() - spinner->height()) / 2);
    spinner->setVisible(submitting);
}

void ComicUploadPage::_showSnack(const QString &text)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, {}, SnackBarRequest::quickDuration});
}

// Style sheets and icon pixmaps carry fixed colours, so they are all made again on a theme change.
// showDates and fillFrom call it too, as the date buttons' colours depend on whether a date is
// set.
void ComicUploadPage::applyColours()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    setPalette(palette);
    _publish->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                           " border-radius: 16px; padding: 0 18px; font-size: 15px;"
                                           " font-weight: 600; }")
                                .arg(AppColors::accent().name()));
    const QString surface = AppColors::surface().name();
    // Captions are not kept in members; they are found by the object name that caption() gives
    // them.
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("comicCaption")))
        setTextColor(label, &AppColors::textPrimary);
    _addPicture->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px dashed %3;"
                                              " border-radius: 8px; font-size: 14px; }")
                                   .arg(surface, AppColors::textSecondary().name(), AppColors::borderLight().name()));
    _addPicture->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/add_photo_alternate.svg"), {20, 20},
                                               AppColors::textSecondary(), devicePixelRatioF())));
    _cityTile->setStyleSheet(QStringLiteral("QPushButton#comicCityTile { background: %1; border: none;"
                                            " border-radius: 8px; }")
                                 .arg(surface));
    for (QPushButton *button : {_startButton, _endButton}) {
        const bool unset = button->property("unset").toBool();
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                             " border-radius: 8px; font-size: 15px; text-align: left;"
                                             " padding-left: 12px; }")
                                  .arg(surface, (unset ? AppColors::textTertiary() : AppColors::textPrimary()).name()));
        button->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/calendar_today.svg"), {18, 18},
                                              AppColors::textSecondary(), devicePixelRatioF())));
    }
    // The ticked look is part of the style sheet, so ticking a chip needs no call to this method.
    for (QAbstractButton *chip : std::as_const(_tagChips))
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                           " padding: 5px 12px; font-size: 14px; }"
                                           "QPushButton:checked { background: %3; color: white; }")
                                .arg(surface, AppColors::textPrimary().name(), AppColors::accent().name()));
    // A type selector also matches subclasses, so the rule reaches _intro although it is a
    // PlainTextField.
    _intro->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none;"
                                         " border-radius: 8px; padding: 6px; font-size: 15px; }")
                              .arg(surface, AppColors::textPrimary().name()));
}
