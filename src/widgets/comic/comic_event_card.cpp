/*
 * Builds the fixed parts of an event row once, then lets bind fill them, for the same event again
 * or for another one. _binding counts the changes of event, with 0 for a card that has none yet.
 * The shown follow state lives in _isFollowed and _followCount, apart from the bound _event; bind
 * and the changed signal of ComicFollowing write it, and showFollow draws it. A click on the
 * follow button goes to the owner's callback if there is one, else to ComicFollowing. Gallery and
 * tags are rebuilt when their contents change.
 */
#include "widgets/comic/comic_event_card.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/image_placeholders.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/layout/flow_layout.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/comic/comic_following.h"
#include "services/cache/data_layer.h"
#include "utils/app_date_utils.h"
#include "widgets/comic/comic_event_look.h"
#include "widgets/comic/comic_follow_pill.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>

namespace {

constexpr int galleryHeight = 220;
constexpr int stripPictureWidth = 240;

// A picture of the gallery that opens the viewer when clicked.
class GalleryPicture : public NetworkImageView {
public:
    GalleryPicture(const QString &url, std::function<void()> onTap) : _onTap(std::move(onTap))
    {
        setFit(Fit::Cover);
        setCursor(Qt::PointingHandCursor);
        setErrorView(ImagePlaceholders::broken(32, AppColors::textTertiary(), AppColors::surface()));
        setUrl(QUrl(url));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The event stays accepted, so it does not travel up to the card, where the same click
        // would run onTap as well.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// An icon and one line of text beside it, cut with an ellipsis.
QWidget *iconText(const QString &asset, ElidedLabel *&text)
{
    auto *piece = new QWidget;
    auto *row = new QHBoxLayout(piece);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new SvgIconView(asset, QSize(14, 14), &AppColors::textSecondary));
    auto *label = new ElidedLabel;
    QFont small = label->font();
    small.setPixelSize(13);
    label->setFont(small);
    row->addWidget(label, 1);
    // The label's parent is the piece, so callers can later hide icon and text together through
    // parentWidget().
    text = label;
    return piece;
}

} // namespace

// The column starts as header, place row, follow row and divider; bind later slips the gallery in
// below the header and the tags above the follow row.
ComicEventCard::ComicEventCard(QWidget *parent)
    : QWidget(parent), _column(new QVBoxLayout(this)), _avatar(new AvatarView(18)), _name(new ElidedLabel),
      _badge(new PlainLabel), _followers(new PlainLabel), _actionRow(new QWidget), _follow(new ComicFollowPill),
      _divider(new QWidget)
{
    setCursor(Qt::PointingHandCursor);
    _column->setContentsMargins(0, 12, 0, 0);
    _column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    header->setSpacing(10);
    _avatar->setDiscColor(AppColors::accent());
    header->addWidget(_avatar, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    QFont bold = _name->font();
    bold.setPixelSize(15);
    bold.setBold(true);
    _name->setFont(bold);
    titles->addWidget(_name);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(8);
    setFontStyle(_badge, 12, QFont::DemiBold);
    _badge->setContentsMargins(6, 2, 6, 2);
    setFontStyle(_followers, 12);
    meta->addWidget(_badge);
    meta->addWidget(_followers);
    meta->addStretch();
    titles->addLayout(meta);
    header->addLayout(titles, 1);
    _column->addLayout(header);

    // Place, dates and tickets stand on one line while it holds them, and go on
    // to further lines in a narrow window instead of each being cut short.
    auto *pieces = new QWidget;
    auto *place = new FlowLayout(pieces, 12);
    place->setLineSpacing(6);
    place->addWidget(iconText(QStringLiteral("assets/icons/place.svg"), _place));
    place->addWidget(iconText(QStringLiteral("assets/icons/calendar_today.svg"), _dates));
    place->addWidget(iconText(QStringLiteral("assets/icons/confirmation_number.svg"), _ticket));
    _placeRow = ComicEventLook::insetRow(pieces);
    _column->addWidget(_placeRow);

    auto *actions = new QHBoxLayout(_actionRow);
    actions->setContentsMargins(16, 0, 16, 0);
    actions->addStretch();
    actions->addWidget(_follow);
    connect(_follow, &QAbstractButton::clicked, this,
            [this] { startDetached(_handleToggleFollow(), QStringLiteral("comic card follow")); });
    _column->addWidget(_actionRow);

    _divider->setFixedHeight(1);
    _divider->setAutoFillBackground(true);
    auto *dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(16, 2, 16, 0);
    dividerRow->addWidget(_divider);
    _column->addLayout(dividerRow);

    // applyColours reads _place, _dates and _ticket, which hold nothing valid until iconText has
    // set them above, so it may be hooked up only after that.
    followTheme(this, [this] { applyColours(); });
    connect(&ComicFollowing::instance(), &ComicFollowing::changed, this,
            [this](qint64 eventId, bool isFollowed, qint64 followCount) {
        // An unbound card is skipped because its default id identifies nothing. _event is left as
        // it was bound, since bind compares the next event against it.
        if (_binding == 0 || eventId != _event.id)
            return;
        _isFollowed = isFollowed;
        _followCount = followCount;
        showFollow();
    });
}

ComicEventCard::ComicEventCard(const ComicEvent &event, Options options, QWidget *parent) : ComicEventCard(parent)
{
    bind(event, std::move(options));
}

void ComicEventCard::bind(const ComicEvent &event, Options options)
{
    const bool sameEvent = _binding != 0 && event.id == _event.id;
    if (!sameEvent) {
        ++_binding; // an answer for the event shown before is not this one's
        _busy = false;
        _isFollowed = event.isFollowed;
        _followCount = event.followCount;
    } else {
        // Compared with the previous binding, not with what is shown. Bound with 10 followers and
        // followed to 11 here, the card keeps 11 when 10 is bound again, and takes 12 when 12
        // comes.
        if (event.isFollowed != _event.isFollowed)
            _isFollowed = event.isFollowed;
        if (event.followCount != _event.followCount)
            _followCount = event.followCount;
    }
    // Rebinding for a follow change keeps the pictures and tags: rebuilding them
    // on every state change would churn widgets under the user's pointer.
    const QStringList shownPictures = pictureUrls();
    const QStringList shownTags = _event.tags;
    // pictureUrls() reads _event, so from here on it answers for the new event; the old lists had
    // to be taken first.
    _event = event;
    _options = std::move(options);

    _avatar->setName(event.name.isEmpty() ? QString() : event.name);
    const QString avatarUrl = ComicEventLook::mediaUrl(event.creatorAvatar.value_or(QString()));
    _avatar->setUrl(avatarUrl.isEmpty() ? QUrl() : QUrl(avatarUrl));
    _name->setText(event.name);

    QStringList place;
    for (const QString &part : {event.cityName, event.venue}) {
        if (!part.isEmpty())
            place << part;
    }
    _place->setText(place.join(QStringLiteral(" · ")));
    _place->parentWidget()->setVisible(!place.isEmpty());
    _dates->setText(
        AppDateUtils::formatDateRange(event.startDate.value_or(QString()), event.endDate.value_or(QString())));
    _dates->parentWidget()->setVisible(!_dates->text().isEmpty());
    _ticket->setText(event.ticketInfo.value_or(QString()));
    _ticket->parentWidget()->setVisible(!_ticket->text().isEmpty());
    // The texts decide here because isVisible() is false for the pieces as long as the card itself
    // is not shown.
    _placeRow->setVisible(!place.isEmpty() || !_dates->text().isEmpty() || !_ticket->text().isEmpty());

    _actionRow->setVisible(!event.isOwner);
    if (pictureUrls() != shownPictures)
        rebuildGallery();
    if (event.tags != shownTags)
        rebuildTags();
    // Runs after rebuildTags because new pills get their colours here, and after _event and
    // _options are set because it also writes the badge's text.
    applyColours();
    showFollow();
}

QStringList ComicEventCard::pictureUrls() const
{
    QStringList urls;
    for (const ComicEventImage &image : _event.images)
        urls << ComicEventLook::mediaUrl(image.imageUrl);
    // The cover stands in only when the event has no images; it is not added to them.
    if (urls.isEmpty() && _event.coverImage && !_event.coverImage->isEmpty())
        urls << ComicEventLook::mediaUrl(*_event.coverImage);
    return urls;
}

void ComicEventCard::rebuildGallery()
{
    if (_gallery) {
        _column->removeWidget(_gallery);
        _gallery->hide(); // out of the layout it would stay where it was until deleted
        // Deletion waits for the event loop: a picture's click can lead through onOpenPicture to a
        // new bind, and the picture must outlive its own handler.
        _gallery->deleteLater();
        _gallery = nullptr;
    }
    const QStringList urls = pictureUrls();
    if (urls.isEmpty())
        return;
    QPointer<ComicEventCard> self(this);
    // opener(i) makes the click action of picture i. openPicture looks the list up again at the
    // click; the index still fits because bind rebuilds the gallery whenever the list changes.
    const auto opener = [self](int index) {
        return [self, index] {
            if (self)
                self->openPicture(index);
        };
    };
    if (urls.size() == 1) {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(16, 0, 16, 0);
        auto *picture = new GalleryPicture(urls.first(), opener(0));
        picture->setCornerRadius(12);
        picture->setFixedHeight(galleryHeight);
        row->addWidget(picture);
        _gallery = holder;
    } else {
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(8);
        for (int i = 0; i < urls.size(); ++i) {
            auto *picture = new GalleryPicture(urls.at(i), opener(i));
            picture->setCornerRadius(i == 0 || i == urls.size() - 1 ? 12 : 2);
            picture->setFixedSize(stripPictureWidth, galleryHeight);
            row->addWidget(picture);
        }
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(galleryHeight);
        // The area does not resize the strip, which gets its size hint here, so the pictures have
        // to be in it already. Three pictures make it 3 × 240 + 2 × 8 + 2 × 16 = 768 wide.
        scroll->setWidget(strip);
        scroll->viewport()->setAutoFillBackground(false);
        // setWidget switches the strip's background filling on, so turning it off has to come
        // after that call.
        strip->setAutoFillBackground(false);
        _gallery = scroll;
    }
    _column->insertWidget(1, _gallery);
}

void ComicEventCard::rebuildTags()
{
    if (_tags) {
        _column->removeWidget(_tags);
        _tags->hide();
        _tags->deleteLater();
        _tags = nullptr;
    }
    if (_event.tags.isEmpty())
        return;
    auto *pills = new QWidget;
    auto *flow = new FlowLayout(pills, 6);
    flow->setLineSpacing(4);
    for (const QString &tag : _event.tags) {
        auto *pill = new PlainLabel(QLatin1Char('#') + tag);
        // applyColours finds the pills by this name; a pill without it would stay unstyled.
        pill->setObjectName(QStringLiteral("comicTag"));
        setFontStyle(pill, 12);
        pill->setContentsMargins(8, 3, 8, 3);
        flow->addWidget(pill);
    }
    _tags = ComicEventLook::insetRow(pills);
    // The follow row's index is looked up because it depends on the gallery: 3 with header,
    // gallery and place row before it, 2 without a gallery.
    _column->insertWidget(_column->indexOf(_actionRow), _tags);
}

void ComicEventCard::applyColours()
{
    setTextColor(_name, &AppColors::textPrimary);
    setTextColor(_followers, &AppColors::textSecondary);
    for (ElidedLabel *text : {_place, _dates, _ticket})
        setTextColor(text, &AppColors::textSecondary);
    const QColor badge = _options.isMine ? AppColors::accent() : ComicEventLook::statusColor(_event.effectiveStatus());
    _badge->setText(_options.isMine ? QStringLiteral("我发布的") : _event.effectiveStatusText());
    QColor wash = badge;
    wash.setAlphaF(0.12);
    // HexArgb keeps the 0.12 alpha in the string; the plain name() would drop it and paint a solid
    // block.
    _badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px;")
                              .arg(badge.name(QColor::HexArgb), wash.name(QColor::HexArgb)));
    if (_tags) {
        QColor tagWash = AppColors::accent();
        tagWash.setAlphaF(0.1);
        for (QLabel *pill : _tags->findChildren<QLabel *>(QStringLiteral("comicTag")))
            pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px;")
                                    .arg(AppColors::accent().name(), tagWash.name(QColor::HexArgb)));
    }
    QPalette rule = _divider->palette();
    rule.setColor(QPalette::Window, AppColors::borderDivider());
    _divider->setPalette(rule);
}

void ComicEventCard::showFollow()
{
    _followers->setText(ComicEventLook::formatCount(_followCount) + QStringLiteral("人关注"));
    _follow->setFollowed(_isFollowed);
}

QCoro::Task<> ComicEventCard::_handleToggleFollow()
{
    if (_busy)
        co_return;
    if (_options.onToggleFollow) {
        // A copy: the owner's change binds the card again, which replaces the options while this runs.
        const std::function<void()> toggle = _options.onToggleFollow;
        toggle();
        co_return;
    }
    _busy = true;
    // Remembers which binding asked. If the row is bound to another event during the wait, bind
    // has already reset _busy, and a tap there may have set it again; the old answer must not
    // clear that.
    const quint64 binding = _binding;
    QPointer<ComicEventCard> self(this);
    // toggle gets the event with the card's current follow values, as _event may still hold those
    // of the last binding. Its result is not read: the shown values move through the changed
    // signal.
    QCoro::Task<std::optional<bool>> toggling =
        ComicFollowing::instance().toggle(_event.copyWith(_followCount, _isFollowed), DataLayer::instance());
    co_await std::move(toggling);
    if (self && binding == _binding)
        _busy = false;
}

void ComicEventCard::openPicture(int index)
{
    if (_options.onOpenPicture)
        _options.onOpenPicture(pictureUrls(), index);
}

void ComicEventCard::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Qt delivers the release to where the press landed, even once the pointer has left, so
    // dragging off the card before letting go cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (_options.onTap)
        _options.onTap();
}
