// ko::MenuController: the base of the right-click menus of list rows. It owns
// one menu model, learns at every opening which row's item the menu is for
// (from its delegate, the list adapter), lets the subclass and the owner show,
// hide or retitle each item for that item, and routes every click back with it.
// Subclasses override buildMenu(), processMenuItem() and
// defaultMenuItemOperation(); create them with MenuController::create<T>().
//
// Thread affinity: main thread only; the delegate is held weakly.
#pragma once

#include "UI/logic/list/ContextMenuModel.h"
#include "UI/logic/list/TableItem.h"

#include <functional>
#include <memory>

namespace ko {

// Who tells the menu which row it was opened on.
class IMenuControllerDelegate {
public:
    virtual ~IMenuControllerDelegate() = default;
    virtual TableItemRef getClickedItem() = 0;
};

class MenuController : public std::enable_shared_from_this<MenuController> {
public:
    using MenuItemProcessBlock = std::function<void(ContextMenuItem& item, const TableItemRef& data)>;
    using MenuItemOperationBlock = std::function<bool(ContextMenuItem& item, const TableItemRef& data)>;

    MenuController() = default;
    virtual ~MenuController() = default;

    // Makes a controller of class T and runs its initialisation (the menu is
    // built by T's buildMenu()).
    template <class T, class... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        auto controller = std::make_shared<T>(std::forward<Args>(args)...);
        controller->init();
        return controller;
    }

    const std::shared_ptr<ContextMenuModel>& menu() const { return m_menu; }
    const std::vector<std::shared_ptr<ContextMenuItem>>& allMenuItems() const { return m_allMenuItems; }
    std::shared_ptr<IMenuControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<IMenuControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::int64_t menuType() const { return m_menuType; }
    void setMenuType(std::int64_t type) { m_menuType = type; }
    void setMenuItemProcessBlock(MenuItemProcessBlock block) { m_menuItemProcessBlock = std::move(block); }
    void setMenuItemOperationBlock(MenuItemOperationBlock block) {
        m_menuItemOperationBlock = std::move(block);
    }
    const TableItemRef& currentData() const { return m_currentData; }
    void setCurrentData(TableItemRef data) { m_currentData = std::move(data); }

    // Points every item of the menu, submenus included, at menuItemOnClick().
    void bindMenuOperations(const std::shared_ptr<ContextMenuModel>& menu);
    // The same for one item added later (and its submenu).
    void bindMenuItemOperation(const std::shared_ptr<ContextMenuItem>& item);

    // The menu is about to open.
    void menuNeedsUpdate();
    TableItemRef getItemForCurrentContextMenu();
    void updateContextMenuForItem(const TableItemRef& data);
    void processMenu(const std::vector<std::shared_ptr<ContextMenuItem>>& items, const TableItemRef& data);

    void menuItemOnClick(ContextMenuItem& item);
    void handleMenuItemOperation(ContextMenuItem& item, const TableItemRef& data);

    // Builds and binds the menu; create() calls it once.
    void init();

protected:
    // A new empty menu in the base.
    virtual std::shared_ptr<ContextMenuModel> buildMenu();
    // Hides the item in the base: items stay hidden unless shown here or by the process block.
    virtual void processMenuItem(ContextMenuItem& item, const TableItemRef& data);
    // Nothing in the base.
    virtual void defaultMenuItemOperation(ContextMenuItem& item, const TableItemRef& data);

private:
    std::shared_ptr<ContextMenuModel> m_menu;
    std::vector<std::shared_ptr<ContextMenuItem>> m_allMenuItems;
    std::weak_ptr<IMenuControllerDelegate> m_delegate;
    std::int64_t m_menuType = 0;
    MenuItemProcessBlock m_menuItemProcessBlock;
    MenuItemOperationBlock m_menuItemOperationBlock;
    TableItemRef m_currentData;
};

}  // namespace ko
