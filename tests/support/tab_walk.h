#pragma once

#include "support/window_input.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QRect>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

// Tab pressed through the window, once round a page or a dialog, as a
// keyboard user walks it.
namespace testing_support {

struct TabWalk {
    // Every stop reached, the focus widget at the start first.
    QList<QWidget *> stops;
    // The stops other than text fields that looked the same with the focus as without it.
    QList<QWidget *> unringed;
};

inline bool takesText(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

// Presses Tab from the focus widget until the focus comes back to a stop
// already reached or leaves `scope`.
inline TabWalk walkTab(QWidget *scope)
{
    TabWalk walk;
    QWidget *at = QApplication::focusWidget();
    if (!at)
        return walk;
    walk.stops << at;
    for (int i = 0; i < 60; ++i) {
        const bool checksRing = !takesText(at);
        const QImage focused = checksRing ? at->grab().toImage() : QImage();
        keyThroughWindow(scope, Qt::Key_Tab);
        if (checksRing && at->grab().toImage() == focused)
            walk.unringed << at;
        at = QApplication::focusWidget();
        if (!at || (at != scope && !scope->isAncestorOf(at)) || walk.stops.contains(at))
            break;
        walk.stops << at;
    }
    return walk;
}

// A name for a stop in a failure message: its text, tool tip or class.
inline QString stopName(const QWidget *stop)
{
    const QVariant text = stop->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        return text.toString();
    if (!stop->toolTip().isEmpty())
        return stop->toolTip();
    return stop->objectName().isEmpty() ? QString::fromLatin1(stop->metaObject()->className()) : stop->objectName();
}

// The places where a round of stops leaves reading order (top to bottom, a
// line left to right). The round is read from its top-left stop, since Tab
// wraps from the page's end to its start.
inline QStringList readingOrderBreaks(QList<QWidget *> stops)
{
    const auto place = [](const QWidget *stop) { return QRect(stop->mapToGlobal(QPoint()), stop->size()); };
    const auto first = std::min_element(stops.begin(), stops.end(), [&](const QWidget *a, const QWidget *b) {
        const QRect pa = place(a), pb = place(b);
        return pa.top() != pb.top() ? pa.top() < pb.top() : pa.left() < pb.left();
    });
    std::rotate(stops.begin(), first, stops.end());
    QStringList breaks;
    for (int i = 1; i < stops.size(); ++i) {
        const QRect before = place(stops[i - 1]);
        const QRect after = place(stops[i]);
        const bool sameLine = after.top() < before.bottom() && before.top() < after.bottom();
        if (!(sameLine ? after.left() >= before.right() : after.top() >= before.bottom()))
            breaks << stopName(stops[i - 1]) + QStringLiteral(" then ") + stopName(stops[i]);
    }
    return breaks;
}

inline QStringList namesOf(const QList<QWidget *> &stops)
{
    QStringList names;
    for (const QWidget *stop : stops)
        names << stopName(stop);
    return names;
}

// The walk reached every one of `stops`, showed a ring on each stop that is
// not a field, and went in reading order.
inline void expectRingedStopsInReadingOrder(const TabWalk &walk, const QList<QWidget *> &stops)
{
    for (QWidget *stop : stops)
        EXPECT_TRUE(walk.stops.contains(stop)) << stopName(stop).toStdString();
    EXPECT_TRUE(walk.unringed.isEmpty()) << namesOf(walk.unringed).join(", ").toStdString();
    EXPECT_EQ(readingOrderBreaks(walk.stops), QStringList()) << namesOf(walk.stops).join(" > ").toStdString();
}

} // namespace testing_support
