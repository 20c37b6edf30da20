/*
 * Swaps a single view in and out of a column layout, and tracks separately whether that view is
 * the list, so that its adapter can be detached in time.
 */
#include "widgets/states/list_page_body.h"

#include "platform/ui/lists/lazy_list_view.h"

#include <QVBoxLayout>

namespace {

// Reserved for showList, which takes this kind to mean that _list is set.
const QString listKind = QStringLiteral("list");

} // namespace

ListPageBody::ListPageBody(QWidget *parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

ListPageBody::~ListPageBody()
{
    // The adapter belongs to the page and may go first.
    if (_list)
        _list->setAdapter(nullptr);
}

void ListPageBody::show(QWidget *view, const QString &kind)
{
    // The old list lives on until its deferred deletion, so it lets go of the adapter now.
    if (_list) {
        _list->setAdapter(nullptr);
        _list = nullptr;
    }
    if (_current) {
        _current->hide();
        _current->deleteLater();
    }
    _current = view;
    _kind = kind;
    _column->addWidget(view, 1);
}

void ListPageBody::showList(LazyListAdapter *adapter, int estimatedRowHeight, std::function<QCoro::Task<>()> refresh)
{
    if (_kind != listKind) {
        auto *list = new LazyListView;
        list->setEstimatedRowHeight(estimatedRowHeight);
        list->viewport()->setBackgroundRole(QPalette::Window);
        list->setRefreshHandler(std::move(refresh));
        show(list, listKind);
        // Set after show, which clears _list.
        _list = list;
        list->setAdapter(adapter);
    }
    _list->reset();
}
