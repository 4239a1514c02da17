// ko::MainMenuModel: the application's main menu without a toolkit: five
// top-level menus, each a list of items with a tag, a title key, an action
// word, and hidden and enabled flags, and per menu whether its items are
// enabled automatically. The coordinator changes items by menu position and
// tag; the Qt side renders the model into the menu bar, redraws it on every
// change, and hands a chosen item's action word to the action table.
//
// Menu positions and the tags that code relies on:
//   0  application menu: 2 preferences, 3 check for updates, 4 reset of the
//      manual server setting (hidden until that setting is enabled)
//   1  edit menu
//   2  view menu
//   3  window menu
//   4  help menu: 1 feedback
// Tags 2 and 3 of menu 0 and tag 1 of menu 4 need a signed-in user.
//
// Thread affinity: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ko {

struct MainMenuItem {
    int tag = 0;
    std::string titleKey;  // localisation key of the title; empty for a separator
    std::string action;    // action word sent when chosen (empty: none)
    std::string shortcut;  // portable key sequence text, e.g. "Ctrl+,"; may be empty
    bool hidden = false;
    bool enabled = true;
    bool isSeparator() const { return titleKey.empty(); }
};

struct MainMenu {
    std::string titleKey;
    std::vector<MainMenuItem> items;
    // When on, the renderer enables every item that has an action; when off,
    // each item's own `enabled` holds.
    bool autoenablesItems = true;
};

class MainMenuModel {
public:
    static constexpr std::size_t kApplicationMenu = 0;
    static constexpr std::size_t kEditMenu = 1;
    static constexpr std::size_t kViewMenu = 2;
    static constexpr std::size_t kWindowMenu = 3;
    static constexpr std::size_t kHelpMenu = 4;

    // The application's standard five menus.
    MainMenuModel();
    explicit MainMenuModel(std::vector<MainMenu> menus);

    std::size_t menuCount() const { return m_menus.size(); }
    // Out of range: an empty menu.
    const MainMenu& menu(std::size_t index) const;
    // The first item with `tag` in menu `index`, or null.
    const MainMenuItem* item(std::size_t index, int tag) const;
    // Whether the renderer shows the item as enabled: visible, and enabled by
    // the menu's automatic enabling (when it has an action) or by its own flag.
    bool isEffectivelyEnabled(std::size_t index, int tag) const;

    // Each answers false, changing nothing, when the menu or tag does not exist.
    bool setItemEnabled(std::size_t index, int tag, bool enabled);
    bool setItemHidden(std::size_t index, int tag, bool hidden);
    bool setAutoenablesItems(std::size_t index, bool on);

    // Called after every change that altered something.
    using Observer = std::function<void()>;
    int addObserver(Observer observer);
    void removeObserver(int id);

private:
    MainMenuItem* find(std::size_t index, int tag);
    void changed();

    std::vector<MainMenu> m_menus;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextObserver = 1;
};

}  // namespace ko
