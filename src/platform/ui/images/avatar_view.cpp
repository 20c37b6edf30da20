/*
 * Supplies the fallback that the base view paints while no picture covers it: a coloured disc,
 * with or without an initial. The setters store a value and ask for a repaint, and the painting
 * decides from the current load state what to draw.
 */
#include "platform/ui/images/avatar_view.h"

#include <QPainter>

AvatarView::AvatarView(int radius, QWidget *parent, ImageCache *cache) : NetworkImageView(parent, cache)
{
    // The corner radius is half the side, which makes the square a circle: radius 20 gives a 40 by
    // 40 view.
    setFixedSize(2 * radius, 2 * radius);
    setCornerRadius(radius);
}

void AvatarView::setName(const QString &name)
{
    _name = name;
    update();
}

void AvatarView::setDiscColor(const QColor &color)
{
    _disc = color;
    update();
}

void AvatarView::setInitialsColor(const QColor &color)
{
    _initialsColor = color;
    update();
}

void AvatarView::setInitialsShown(InitialsShown when)
{
    _initialsShown = when;
    update();
}

QColor AvatarView::discColor() const
{
    return _disc.isValid() ? _disc : palette().color(QPalette::Highlight);
}

QString AvatarView::shownInitials() const
{
    // A picture fading in is already Loaded, so the disc beneath it carries no initial.
    if (state() == State::Loaded || _initialsShown == InitialsShown::Never)
        return {};
    if (_initialsShown == InitialsShown::OnFailure && state() != State::Failed)
        return {};
    return initialsOf(_name);
}

QString AvatarView::initialsOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A surrogate pair (an emoji, a rare character) stays whole.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

void AvatarView::paintFallback(QPainter &painter, State)
{
    // The base has already clipped the painter to the round shape.
    painter.fillRect(rect(), discColor());
    const QString initials = shownInitials();
    if (initials.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(qMax(8, height() * 2 / 5));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(_initialsColor);
    painter.drawText(rect(), Qt::AlignCenter, initials);
}
