// ko::ContextMenuModel, ko::ContextMenuItem: a right-click menu as plain data:
// items with a tag, title, hidden and enabled flags, an optional submenu and
// the action a click runs. The Qt side renders a model into a QMenu each time
// it opens and routes clicks back to the item's action.
//
// Thread affinity: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ko {

class ContextMenuModel;

class ContextMenuItem {
public:
    using Action = std::function<void(ContextMenuItem& item)>;

    ContextMenuItem() = default;
    ContextMenuItem(std::string title, std::int64_t tag) : title(std::move(title)), tag(tag) {}

    std::string title;
    std::int64_t tag = 0;
    bool hidden = false;
    bool enabled = true;
    // The key equivalent; empty for the items of context menus.
    std::string keyEquivalent;
    std::shared_ptr<ContextMenuModel> submenu;
    Action action;

    bool hasSubmenuItems() const;
    // Runs the action when there is one.
    void click() {
        if (action) action(*this);
    }
};

class ContextMenuModel {
public:
    std::vector<std::shared_ptr<ContextMenuItem>> items;

    // Appends an item with this title, tag and action and an empty key
    // equivalent, and returns it. `action` stands for the target and its
    // selector of a menu item.
    std::shared_ptr<ContextMenuItem> addMenuItem(std::string title, ContextMenuItem::Action action,
                                                 std::int64_t tag) {
        auto item = std::make_shared<ContextMenuItem>(std::move(title), tag);
        item->action = std::move(action);
        items.push_back(item);
        return item;
    }
};

inline bool ContextMenuItem::hasSubmenuItems() const {
    return submenu && !submenu->items.empty();
}

}  // namespace ko
