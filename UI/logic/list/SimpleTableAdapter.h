// ko::SimpleTableAdapter: the list adapter that owners configure with blocks
// instead of subclassing: the cell identifier and row height, the identity
// test, and the selection, double-click, cell-fill and row-operation blocks.
// It also tells a context menu which row's item was clicked.
//
// Thread affinity: as BaseTableAdapter; blocks run on the main thread.
#pragma once

#include "UI/logic/list/BaseTableAdapter.h"
#include "UI/logic/list/MenuController.h"

#include <functional>
#include <string>

namespace ko {

class SimpleTableAdapter : public BaseTableAdapter, public IMenuControllerDelegate {
public:
    using ItemComparasionBlock = std::function<bool(const TableItemRef& item, const TableItemRef& other)>;
    using ItemBlock = std::function<void(const TableItemRef& item)>;
    using CellViewRefreshBlock =
        std::function<void(ICellView* view, const TableItemRef& item, bool isSelected)>;
    using ItemContextMenuBlock = std::function<void()>;
    using ItemOperationBlock = std::function<void(const TableItemRef& item, std::int64_t operationTag)>;

    const std::string& rowIdentifier() const { return m_rowIdentifier; }
    void setRowIdentifier(std::string identifier) { m_rowIdentifier = std::move(identifier); }
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }
    // Kept for the owner; the adapter does not read them.
    const std::vector<std::shared_ptr<ContextMenuItem>>& menuItems() const { return m_menuItems; }
    void setMenuItems(std::vector<std::shared_ptr<ContextMenuItem>> items) { m_menuItems = std::move(items); }

    void setItemComparasionBlock(ItemComparasionBlock block) { m_itemComparasionBlock = std::move(block); }
    void setItemSelectionBlock(ItemBlock block) { m_itemSelectionBlock = std::move(block); }
    void setItemDoubleClickBlock(ItemBlock block) { m_itemDoubleClickBlock = std::move(block); }
    void setCellViewRefreshBlock(CellViewRefreshBlock block) { m_cellViewRefreshBlock = std::move(block); }
    // Kept for the owner; the adapter does not call it.
    void setItemContextMenuBlock(ItemContextMenuBlock block) { m_itemContextMenuBlock = std::move(block); }
    const ItemContextMenuBlock& itemContextMenuBlock() const { return m_itemContextMenuBlock; }
    void setItemOperationBlock(ItemOperationBlock block) { m_itemOperationBlock = std::move(block); }

    bool isItem(const TableItemRef& item, const TableItemRef& other) const override;
    double heightOfRow(std::int64_t row) override;
    ICellView* viewForTableRow(std::int64_t row) override;
    void onItemSelect(const TableItemRef& item) override;
    void onItemDoubleClick(const TableItemRef& item) override;

    // Fills one cell; `isMouseOn` tells whether the pointer is over its row,
    // for subclasses that show controls under the pointer.
    virtual void refreshCellView(ICellView* view, const TableItemRef& item, bool isSelected, bool isMouseOn);

    // A control inside a row reports an operation: the row's item and the tag
    // go to the operation block.
    void itemOperationForView(const void* view, std::int64_t operationTag);

    // IMenuControllerDelegate: the item of the clicked row, null when the
    // click hit no row.
    TableItemRef getClickedItem() override;

private:
    std::string m_rowIdentifier;
    double m_rowHeight = 0;
    std::vector<std::shared_ptr<ContextMenuItem>> m_menuItems;
    ItemComparasionBlock m_itemComparasionBlock;
    ItemBlock m_itemSelectionBlock;
    ItemBlock m_itemDoubleClickBlock;
    CellViewRefreshBlock m_cellViewRefreshBlock;
    ItemContextMenuBlock m_itemContextMenuBlock;
    ItemOperationBlock m_itemOperationBlock;
};

}  // namespace ko
