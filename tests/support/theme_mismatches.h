#pragma once

#include <QHash>
#include <QLabel>
#include <QMap>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

// Compares a view built in one look and switched to another with the same
// view built in the second look: every widget must have taken the new colours.
namespace testing_support {

inline QString describe(const QWidget &widget)
{
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        name += QLatin1Char('#') + widget.objectName();
    if (const auto *label = qobject_cast<const QLabel *>(&widget); label && !label->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(label->text().left(24));
    return name;
}

// The colours a widget paints with: the roles of its palette that text,
// backgrounds and controls use, and its own style sheet (which may name colours).
inline QStringList coloursOf(const QWidget &widget)
{
    QStringList colours;
    const QPalette palette = widget.palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                     QPalette::Button, QPalette::ButtonText, QPalette::PlaceholderText})
        colours << palette.color(QPalette::Active, role).name(QColor::HexArgb);
    colours << widget.styleSheet();
    if (const auto *label = qobject_cast<const QLabel *>(&widget); label && label->textFormat() != Qt::PlainText)
        colours << label->text(); // rich text carries its colours inline
    return colours;
}

// The visible children of `parent`, each under its description and the
// count of earlier siblings with the same one: views built at different times
// may order their siblings differently (a restyle re-creates a scroll area's
// bar containers), so twins are paired by what they are, not by position.
inline QMap<QString, const QWidget *> visibleChildren(const QWidget &parent)
{
    QMap<QString, const QWidget *> children;
    QHash<QString, int> seen;
    for (const QWidget *child : parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible())
            continue;
        const QString name = describe(*child);
        children.insert(name + QStringLiteral(" [%1]").arg(seen[name]++), child);
    }
    return children;
}

inline void collectThemeMismatches(const QWidget &switched, const QWidget &fresh, QStringList &mismatches)
{
    if (coloursOf(switched) != coloursOf(fresh))
        mismatches << describe(switched) + QStringLiteral(": ") + coloursOf(switched).join(QLatin1Char(' '))
                          + QStringLiteral(" instead of ") + coloursOf(fresh).join(QLatin1Char(' '));
    const QMap<QString, const QWidget *> a = visibleChildren(switched);
    const QMap<QString, const QWidget *> b = visibleChildren(fresh);
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (const QWidget *twin = b.value(it.key()))
            collectThemeMismatches(*it.value(), *twin, mismatches);
        else
            mismatches << QStringLiteral("%1 in %2 has no twin").arg(it.key(), describe(switched));
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            mismatches << QStringLiteral("%1 in %2 is missing").arg(it.key(), describe(fresh));
}

// One line per visible widget of `switched` whose colours differ from its twin
// in `fresh` (or that has no twin there).
inline QStringList themeMismatches(const QWidget &switched, const QWidget &fresh)
{
    QStringList mismatches;
    collectThemeMismatches(switched, fresh, mismatches);
    return mismatches;
}

} // namespace testing_support
