// Context menus on screen: a ContextMenuModel rendered into a QMenu each time
// it is about to show (after the controller has prepared its items for the
// clicked row), and popped up at the pointer for a view.
//
// Thread affinity: GUI thread only.
#pragma once

#include <QMenu>

#include <memory>

namespace ko {

class ContextMenuModel;
class MenuController;

// Fills `menu` with the model's visible items (submenus included); a click
// on an action runs its item's action.
void renderContextMenu(QMenu* menu, const std::shared_ptr<ContextMenuModel>& model);

// A QMenu for the controller: on aboutToShow the controller learns the row
// (menuNeedsUpdate) and the menu is rendered from its model. The menu deletes
// itself when closed.
QMenu* makeContextMenu(const std::shared_ptr<MenuController>& controller, QWidget* parent);

// Pops the controller's menu up at the pointer for `view` (without blocking).
QMenu* popUpContextMenu(MenuController& controller, QWidget* view);

}  // namespace ko
