#pragma once

#include "platform/ui/images/svg_icon_view.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <utility>

// Compares a view built in one look and switched to another with the same
// view built in the second look: every widget must have taken the new colours.
namespace testing_support {

// What a widget is, with the first words of its text. Digits are left out: a
// view built a moment later may say "5分钟前" where the first said "4分钟前".
inline QString describe(const QWidget &widget)
{
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        name += QLatin1Char('#') + widget.objectName();
    if (const auto *label = qobject_cast<const QLabel *>(&widget); label && !label->text().isEmpty()) {
        QString words = label->text().left(24);
        for (QChar &c : words)
            if (c.isDigit())
                c = QLatin1Char('#');
        name += QStringLiteral(" \"%1\"").arg(words);
    }
    return name;
}

// A picture by its pixels: an icon drawn in a colour of the look differs from
// the same icon drawn in the other look's.
inline QString pictureDigest(const QPixmap &picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Md5)
            .toHex());
}

// The colours a widget paints with: the roles of its palette that text,
// backgrounds and controls use, its own style sheet (which may name colours)
// and the icons it shows, tinted or drawn.
inline QStringList coloursOf(const QWidget &widget)
{
    QStringList colours;
    const QPalette palette = widget.palette();
    const std::pair<QPalette::ColorRole, const char *> roles[] = {
        {QPalette::Window, "window"},       {QPalette::WindowText, "text"}, {QPalette::Base, "base"},
        {QPalette::Text, "field text"},     {QPalette::Button, "button"},   {QPalette::ButtonText, "button text"},
        {QPalette::PlaceholderText, "hint"}};
    for (const auto &[role, name] : roles)
        colours << QString::fromLatin1(name) + QLatin1Char(' ')
                       + palette.color(QPalette::Active, role).name(QColor::HexArgb);
    colours << QStringLiteral("style {%1}").arg(widget.styleSheet());
    if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
        if (label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            colours << QStringLiteral("text {%1}").arg(label->text()); // rich text carries its colours inline
        if (!label->pixmap().isNull())
            colours << QStringLiteral("picture ") + pictureDigest(label->pixmap());
    }
    if (const auto *icon = qobject_cast<const SvgIconView *>(&widget))
        colours << QStringLiteral("tint ") + icon->tint().name(QColor::HexArgb);
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget); button && !button->icon().isNull())
        colours << QStringLiteral("icon ") + pictureDigest(button->icon().pixmap(button->iconSize()));
    return colours;
}

// One visible widget of a view: where it sits and the colours it paints with.
struct WidgetColours {
    QString parent; // the path of its parent; empty for the view itself
    QStringList colours;
};

// Every visible widget of a view, by its path from the view, taken at one
// moment: a view can be compared with one built later, after it was covered.
using ThemeColours = QMap<QString, WidgetColours>;

// The visible children of `parent`, each under its description and the
// count of siblings with the same one above or left of it: views built at
// different times may order their children differently (a restyle re-creates
// a scroll area's bar containers, a list recycles its rows in another order),
// so twins are paired by what they are and where they show.
inline void collectThemeColours(const QWidget &widget, const QString &path, const QString &parent, ThemeColours &into)
{
    into.insert(path, WidgetColours{parent, coloursOf(widget)});
    QList<const QWidget *> children;
    for (const QWidget *child : widget.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            children << child;
    std::stable_sort(children.begin(), children.end(), [](const QWidget *a, const QWidget *b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    QHash<QString, int> seen;
    for (const QWidget *child : std::as_const(children)) {
        const QString name = describe(*child);
        collectThemeColours(*child, path + QStringLiteral(" > %1 [%2]").arg(name).arg(seen[name]++), path, into);
    }
}

inline ThemeColours themeColours(const QWidget &view)
{
    ThemeColours colours;
    collectThemeColours(view, describe(view), QString(), colours);
    return colours;
}

// One line per visible widget of `switched` whose colours differ from its twin
// in `fresh`, and per widget that has no twin there (only the outermost one of
// a part that is missing on either side).
inline QStringList themeMismatches(const ThemeColours &switched, const ThemeColours &fresh)
{
    QStringList mismatches;
    for (auto it = switched.cbegin(); it != switched.cend(); ++it) {
        const auto twin = fresh.constFind(it.key());
        if (twin == fresh.cend()) {
            if (it->parent.isEmpty() || fresh.contains(it->parent))
                mismatches << it.key() + QStringLiteral(" has no twin");
        } else if (twin->colours != it->colours) {
            QStringList differences;
            for (qsizetype i = 0; i < qMax(it->colours.size(), twin->colours.size()); ++i)
                if (it->colours.value(i) != twin->colours.value(i))
                    differences << it->colours.value(i) + QStringLiteral(" instead of ") + twin->colours.value(i);
            mismatches << it.key() + QStringLiteral(": ") + differences.join(QStringLiteral("; "));
        }
    }
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
        if (!switched.contains(it.key()) && (it->parent.isEmpty() || switched.contains(it->parent)))
            mismatches << it.key() + QStringLiteral(" is missing");
    return mismatches;
}

inline QStringList themeMismatches(const QWidget &switched, const QWidget &fresh)
{
    return themeMismatches(themeColours(switched), themeColours(fresh));
}

} // namespace testing_support
