#include "UI/logic/MainMenuModel.h"

#include <algorithm>

namespace ko {
namespace {

std::vector<MainMenu> standardMenus() {
    return {
        {"MainMenu_App",
         {{0, "MainMenu_About", "orderFrontStandardAboutPanel", ""},
          {},
          {2, "MainMenu_Preferences", "updatePreference", "Ctrl+,"},
          {3, "MainMenu_CheckForUpdates", "showUpdateWindow", ""},
          {4, "MainMenu_ResetServerSetting", "resetTcpConnSetting", "", true},
          {},
          {0, "MainMenu_Hide", "hide", "Ctrl+H"},
          {0, "MainMenu_Quit", "terminate", "Ctrl+Q"}}},
        {"MainMenu_Edit",
         {{0, "MainMenu_Undo", "undo", "Ctrl+Z"},
          {0, "MainMenu_Redo", "redo", "Ctrl+Shift+Z"},
          {},
          {0, "MainMenu_Cut", "cut", "Ctrl+X"},
          {0, "MainMenu_Copy", "copy", "Ctrl+C"},
          {0, "MainMenu_Paste", "paste", "Ctrl+V"},
          {0, "MainMenu_SelectAll", "selectAll", "Ctrl+A"}}},
        {"MainMenu_View", {{0, "MainMenu_FullScreen", "toggleFullScreen", "F11"}}},
        {"MainMenu_Window",
         {{0, "MainMenu_Minimize", "performMiniaturize", "Ctrl+M"},
          {0, "MainMenu_Close", "performClose", "Ctrl+W"}}},
        {"MainMenu_Help",
         {{1, "MainMenu_Feedback", "feedBackCenter", ""}, {0, "MainMenu_HelpCenter", "showHelpCenter", ""}}},
    };
}

const MainMenu& emptyMenu() {
    static const MainMenu menu;
    return menu;
}

}  // namespace

MainMenuModel::MainMenuModel() : MainMenuModel(standardMenus()) {}

MainMenuModel::MainMenuModel(std::vector<MainMenu> menus) : m_menus(std::move(menus)) {}

const MainMenu& MainMenuModel::menu(std::size_t index) const {
    return index < m_menus.size() ? m_menus[index] : emptyMenu();
}

const MainMenuItem* MainMenuModel::item(std::size_t index, int tag) const {
    return const_cast<MainMenuModel*>(this)->find(index, tag);
}

MainMenuItem* MainMenuModel::find(std::size_t index, int tag) {
    if (index >= m_menus.size()) return nullptr;
    auto& items = m_menus[index].items;
    const auto it = std::find_if(items.begin(), items.end(),
                                 [tag](const MainMenuItem& i) { return !i.isSeparator() && i.tag == tag; });
    return it == items.end() ? nullptr : &*it;
}

bool MainMenuModel::isEffectivelyEnabled(std::size_t index, int tag) const {
    const MainMenuItem* found = item(index, tag);
    if (!found || found->hidden) return false;
    return m_menus[index].autoenablesItems ? !found->action.empty() : found->enabled;
}

bool MainMenuModel::setItemEnabled(std::size_t index, int tag, bool enabled) {
    MainMenuItem* found = find(index, tag);
    if (!found) return false;
    if (found->enabled != enabled) {
        found->enabled = enabled;
        changed();
    }
    return true;
}

bool MainMenuModel::setItemHidden(std::size_t index, int tag, bool hidden) {
    MainMenuItem* found = find(index, tag);
    if (!found) return false;
    if (found->hidden != hidden) {
        found->hidden = hidden;
        changed();
    }
    return true;
}

bool MainMenuModel::setAutoenablesItems(std::size_t index, bool on) {
    if (index >= m_menus.size()) return false;
    if (m_menus[index].autoenablesItems != on) {
        m_menus[index].autoenablesItems = on;
        changed();
    }
    return true;
}

int MainMenuModel::addObserver(Observer observer) {
    const int id = m_nextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void MainMenuModel::removeObserver(int id) {
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

void MainMenuModel::changed() {
    // A copy: an observer may add or remove observers.
    const auto observers = m_observers;
    for (const auto& [id, observer] : observers)
        if (observer) observer();
}

}  // namespace ko
