/*
 * Keeps the wide-layout flag on a widget that wraps its child, and lets widgets below find it by
 * climbing their parents.
 */
#include "screens/home/wide_shell_scope.h"

#include <QVBoxLayout>

WideShellScope::WideShellScope(QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

void WideShellScope::setWide(bool wide)
{
    if (wide == _isWide)
        return;
    _isWide = wide;
    Q_EMIT wideChanged(wide);
}

WideShellScope *WideShellScope::of(const QWidget *widget)
{
    // Starts at the parent, so a scope passed in finds the next one above it, not itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *scope = qobject_cast<WideShellScope *>(w))
            return scope;
    return nullptr;
}

bool WideShellScope::isWideOf(const QWidget *widget)
{
    const WideShellScope *scope = of(widget);
    return scope && scope->isWide();
}
