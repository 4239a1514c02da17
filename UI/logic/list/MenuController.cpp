// The context-menu controller: binding of item clicks, the per-opening pass
// over the items (subclass first, then the owner's block, then submenus), and
// click routing with the data of the row the menu was opened for.
#include "UI/logic/list/MenuController.h"

namespace ko {

void MenuController::init() {
    m_menu = buildMenu();
    if (m_menu) m_allMenuItems = m_menu->items;
    bindMenuOperations(m_menu);
}

std::shared_ptr<ContextMenuModel> MenuController::buildMenu() {
    return std::make_shared<ContextMenuModel>();
}

void MenuController::bindMenuOperations(const std::shared_ptr<ContextMenuModel>& menu) {
    if (!menu) return;
    for (const auto& item : menu->items) bindMenuItemOperation(item);
}

void MenuController::bindMenuItemOperation(const std::shared_ptr<ContextMenuItem>& item) {
    if (!item) return;
    item->action = [weak = weak_from_this()](ContextMenuItem& clicked) {
        if (auto self = weak.lock()) self->menuItemOnClick(clicked);
    };
    if (item->hasSubmenuItems()) bindMenuOperations(item->submenu);
}

void MenuController::menuNeedsUpdate() {
    m_currentData = getItemForCurrentContextMenu();
    updateContextMenuForItem(m_currentData);
}

TableItemRef MenuController::getItemForCurrentContextMenu() {
    auto delegate = m_delegate.lock();
    return delegate ? delegate->getClickedItem() : nullptr;
}

void MenuController::updateContextMenuForItem(const TableItemRef& data) {
    processMenu(m_allMenuItems, data);
}

void MenuController::processMenu(const std::vector<std::shared_ptr<ContextMenuItem>>& items,
                                 const TableItemRef& data) {
    for (const auto& item : items) {
        if (!item) continue;
        processMenuItem(*item, data);
        if (m_menuItemProcessBlock) m_menuItemProcessBlock(*item, data);
        if (item->hasSubmenuItems()) processMenu(item->submenu->items, data);
    }
}

void MenuController::processMenuItem(ContextMenuItem& item, const TableItemRef&) {
    item.hidden = true;
}

void MenuController::menuItemOnClick(ContextMenuItem& item) {
    if (m_currentData) handleMenuItemOperation(item, m_currentData);
}

void MenuController::handleMenuItemOperation(ContextMenuItem& item, const TableItemRef& data) {
    if (m_menuItemOperationBlock && m_menuItemOperationBlock(item, data)) return;
    defaultMenuItemOperation(item, data);
}

void MenuController::defaultMenuItemOperation(ContextMenuItem&, const TableItemRef&) {}

}  // namespace ko
