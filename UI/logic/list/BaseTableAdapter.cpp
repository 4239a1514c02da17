// The list adapter's main-thread hops, selection bookkeeping and single-row
// reloads. A whole-table reload happens only in updateList(), and there only
// when the list really changed or the owner forces it, so owners may push
// their whole list on every change.
#include "UI/logic/list/BaseTableAdapter.h"

#include "Biz/Framework/ExecutionHelper.h"
#include "Biz/Log/LogHelper.h"
#include "platform/MainQueue.h"

namespace ko {

namespace {

bool tableAdapterSameObject(const TableItemRef& a, const TableItemRef& b) {
    return a.get() == b.get();
}

bool tableAdapterItemsEqual(const TableItemRef& a, const TableItemRef& b) {
    if (!a || !b) return !a && !b;
    return a.get() == b.get() || a->isEqual(*b);
}

}  // namespace

void BaseTableAdapter::bindTableView(const std::shared_ptr<ITableView>& tableView) {
    m_tableView = tableView;
    if (tableView) tableView->setTableDelegate(weak_from_this());
}

void BaseTableAdapter::onMainThread(std::function<void(BaseTableAdapter&)> work, int line) {
    std::weak_ptr<BaseTableAdapter> weak = weak_from_this();
    if (weak.expired()) {
        // Not owned by a shared_ptr (a stack adapter in a test, say): only the
        // main thread may touch it, so run inline there.
        if (MainQueue::isMainThread())
            work(*this);
        else
            KO_LOG(LogHelper::kWarning,
                   "table adapter not held by a shared_ptr: list change from another thread dropped");
        return;
    }
    ExecutionHelper::invokeOnMainThread(
        [weak, work = std::move(work)] {
            if (auto self = weak.lock()) work(*self);
        },
        __FILE__, line);
}

std::int64_t BaseTableAdapter::indexOfSameId(const TableItemRef& item) const {
    for (std::size_t i = 0; i < m_list.size(); ++i)
        if (isItem(m_list[i], item)) return static_cast<std::int64_t>(i);
    return -1;
}

std::int64_t BaseTableAdapter::indexOfEqual(const TableItemRef& item) const {
    for (std::size_t i = 0; i < m_list.size(); ++i)
        if (tableAdapterItemsEqual(m_list[i], item)) return static_cast<std::int64_t>(i);
    return kNotFound;
}

void BaseTableAdapter::updateList(TableItemList newList, bool willReloadTable) {
    onMainThread(
        [newList = std::move(newList), willReloadTable](BaseTableAdapter& self) mutable {
            const bool changed = willReloadTable || self.listChanged(newList);
            self.m_list = std::move(newList);
            if (!changed) return;
            KO_LOG(LogHelper::kInfo, "listchanged and reload chatlist");
            if (auto table = self.tableView()) table->reloadData();
            KO_LOG(LogHelper::kDebug, "reload is called in here");
        },
        __LINE__);
}

bool BaseTableAdapter::updateItem(TableItemRef item) {
    if (!item) return false;
    onMainThread(
        [item = std::move(item)](BaseTableAdapter& self) {
            const std::int64_t index = self.indexOfSameId(item);
            if (index < 0) return;
            if (!tableAdapterSameObject(self.m_list[index], item)) {
                TableItemList copy = self.m_list;
                copy[index] = item;
                self.m_list = std::move(copy);
                KO_LOG(LogHelper::kInfo, "updateitem changed");
            }
            if (auto table = self.tableView()) table->reloadRow(index);
        },
        __LINE__);
    return false;
}

void BaseTableAdapter::removeItem(TableItemRef item) {
    onMainThread(
        [item = std::move(item)](BaseTableAdapter& self) {
            const std::int64_t index = self.indexOfSameId(item);
            if (index < 0) return;
            TableItemList copy = self.m_list;
            copy.erase(copy.begin() + index);
            self.m_list = std::move(copy);
            // The view loses the row too, so its count never runs ahead of the list.
            if (auto table = self.tableView()) table->removeRow(index);
        },
        __LINE__);
}

void BaseTableAdapter::updateSelectedItem(TableItemRef item) {
    onMainThread(
        [item = std::move(item)](BaseTableAdapter& self) {
            self.refreshLastRow();
            self.m_lastSelectedItem = self.m_selectedItem;
            self.m_selectedItem = item;
            const std::int64_t index = self.indexOfSameId(item);
            if (index < 0) return;
            if (auto table = self.tableView()) table->reloadRow(index);
            if (!tableAdapterSameObject(self.m_lastSelectedItem, self.m_selectedItem)) self.refreshLastRow();
        },
        __LINE__);
}

void BaseTableAdapter::reset() {
    onMainThread(
        [](BaseTableAdapter& self) {
            self.m_selectedItem = nullptr;
            self.refreshLastRow();
            self.m_lastSelectedItem = nullptr;
            self.m_list.clear();
        },
        __LINE__);
}

void BaseTableAdapter::resetSelect() {
    onMainThread(
        [](BaseTableAdapter& self) {
            self.m_lastSelectedItem = self.m_selectedItem;
            self.m_selectedItem = nullptr;
            self.refreshLastRow();
            self.m_lastSelectedItem = nullptr;
            if (auto table = self.tableView()) table->deselectAll();
        },
        __LINE__);
}

void BaseTableAdapter::refreshItem(const TableItemRef& item) {
    const std::int64_t row = indexOfEqual(item);
    if (row == kNotFound) return;
    if (auto table = tableView()) table->reloadRow(row);
}

void BaseTableAdapter::refreshSelectedItem(std::int64_t row) {
    if (row == kNotFound) return;
    if (auto table = tableView()) table->reloadRow(row);
}

void BaseTableAdapter::refreshLastRow() {
    const std::int64_t row = lastRowOfSelected();
    if (row == kNotFound) return;
    if (auto table = tableView()) table->reloadRow(row);
    KO_LOG(LogHelper::kDebug, "refresh last row ");
}

std::int64_t BaseTableAdapter::lastRowOfSelected() const {
    if (!m_lastSelectedItem) return kNotFound;
    const std::int64_t row = indexOfEqual(m_lastSelectedItem);
    if (row == kNotFound)
        KO_LOG(LogHelper::kWarning, "找不到lastSelectedItem，可能被新对象覆盖了。。。重复选中Bug");
    return row;
}

void BaseTableAdapter::deSelectItem(const TableItemRef& item) {
    const std::int64_t row = indexOfEqual(item);
    if (row == kNotFound) return;
    if (auto table = tableView()) table->deselectRow(row);
}

bool BaseTableAdapter::listChanged(const TableItemList& other) const {
    if (other.size() != m_list.size()) return true;
    for (std::size_t i = 0; i < other.size(); ++i)
        if (!tableAdapterItemsEqual(m_list[i], other[i])) return true;
    return false;
}

TableItemRef BaseTableAdapter::getItemAtRow(std::int64_t row) const {
    if (row < 0 || row >= static_cast<std::int64_t>(m_list.size())) {
        KO_LOG(LogHelper::kWarning, "Table row exceeds list item count.");
        return nullptr;
    }
    return m_list[static_cast<std::size_t>(row)];
}

bool BaseTableAdapter::isItem(const TableItemRef& item, const TableItemRef& other) const {
    return tableAdapterSameObject(item, other);
}

double BaseTableAdapter::heightOfRow(std::int64_t) {
    return 50;
}

ICellView* BaseTableAdapter::viewForTableRow(std::int64_t) {
    return nullptr;
}

void BaseTableAdapter::onItemSelect(const TableItemRef&) {}

void BaseTableAdapter::onItemDoubleClick(const TableItemRef&) {}

bool BaseTableAdapter::tableViewShouldSelectRow(std::int64_t row) {
    auto table = tableView();
    if (m_selectRowCheckMouseDown) {
        if (!table || !table->hasMouseDownMark()) {
            KO_LOG(LogHelper::kWarning, "no mousedown event, don't select row");
            return false;
        }
        table->setMouseDownMark(false);
    }
    // A row the list no longer has (between a removal and the view catching up)
    // is refused instead of selecting nothing.
    if (row < 0 || row >= static_cast<std::int64_t>(m_list.size())) {
        KO_LOG(LogHelper::kWarning, "Table row exceeds list item count.");
        return false;
    }
    KO_LOG(LogHelper::kInfo, "tableview shouldSelectRow start");
    if (table) table->deselectAll();
    TableItemRef item = m_list[static_cast<std::size_t>(row)];
    m_lastSelectedItem = m_selectedItem;
    m_selectedItem = item;
    onItemSelect(item);
    if (!tableAdapterSameObject(m_lastSelectedItem, m_selectedItem)) refreshLastRow();
    refreshSelectedItem(row);
    KO_LOG(LogHelper::kInfo, "tableview shouldSelectRow end");
    return true;
}

void BaseTableAdapter::onDoubleClick() {
    onItemDoubleClick(m_selectedItem);
}

void BaseTableAdapter::onEnterClick() {
    if (m_selectedItem) onItemDoubleClick(m_selectedItem);
}

}  // namespace ko
