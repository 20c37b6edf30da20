#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

// A click as the user makes it: a press and a release over `target`, sent to
// its top-level window (which finds the widget under the pointer), with the
// event loop turning in between.
namespace testing_support {

inline void clickOnWindow(QWidget *target, QPoint at = QPoint(-1, -1))
{
    QWidget *top = target->window();
    const QPoint position = target->mapTo(top, at == QPoint(-1, -1) ? target->rect().center() : at);
    QWindow *window = top->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, position);
    QCoreApplication::processEvents();
    QTest::mouseRelease(window, Qt::LeftButton, {}, position);
    QCoreApplication::processEvents();
}

} // namespace testing_support
