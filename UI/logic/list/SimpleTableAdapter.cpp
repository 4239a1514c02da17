// The block-configured list adapter: cells come from the view's pool for one
// identifier and are filled by the owner's block; the pointer's row is worked
// out per cell so that subclasses can show hover-only controls.
#include "UI/logic/list/SimpleTableAdapter.h"

namespace ko {

bool SimpleTableAdapter::isItem(const TableItemRef& item, const TableItemRef& other) const {
    if (m_itemComparasionBlock) return m_itemComparasionBlock(item, other);
    return BaseTableAdapter::isItem(item, other);
}

double SimpleTableAdapter::heightOfRow(std::int64_t) {
    return m_rowHeight;
}

ICellView* SimpleTableAdapter::viewForTableRow(std::int64_t row) {
    auto table = tableView();
    if (!table) return nullptr;
    ICellView* view = table->makeViewWithIdentifier(m_rowIdentifier);
    if (!view) return nullptr;
    TableItemRef item = getItemAtRow(row);
    const bool isMouseOn = table->rowAtPoint(table->pointerLocation()) == row;
    const bool isSelected = isItem(item, selectedItem());
    refreshCellView(view, item, isSelected, isMouseOn);
    return view;
}

void SimpleTableAdapter::refreshCellView(ICellView* view, const TableItemRef& item, bool isSelected, bool) {
    if (m_cellViewRefreshBlock) m_cellViewRefreshBlock(view, item, isSelected);
}

void SimpleTableAdapter::onItemSelect(const TableItemRef& item) {
    if (m_itemSelectionBlock) m_itemSelectionBlock(item);
}

void SimpleTableAdapter::onItemDoubleClick(const TableItemRef& item) {
    if (m_itemDoubleClickBlock) m_itemDoubleClickBlock(item);
}

void SimpleTableAdapter::itemOperationForView(const void* view, std::int64_t operationTag) {
    auto table = tableView();
    if (!table) return;
    const std::int64_t row = table->rowForView(view);
    if (row < 0 || row >= static_cast<std::int64_t>(list().size())) return;
    const TableItemRef& item = list()[static_cast<std::size_t>(row)];
    if (item && m_itemOperationBlock) m_itemOperationBlock(item, operationTag);
}

TableItemRef SimpleTableAdapter::getClickedItem() {
    auto table = tableView();
    if (!table) return nullptr;
    const std::int64_t row = table->clickedRow();
    if (row < 0 || row >= static_cast<std::int64_t>(list().size())) return nullptr;
    return list()[static_cast<std::size_t>(row)];
}

}  // namespace ko
