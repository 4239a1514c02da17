// Window by controller name. The table grows one line per window as the
// subsystems that own them land.
#include "UI/qt/QtViewFactory.h"

#include "UI/qt/MainMenuBar.h"
#include "UI/qt/V2ChatWindowView.h"

#include <QMainWindow>
#include <QMenuBar>

namespace ko {

QtViewFactory::QtViewFactory(std::shared_ptr<MainMenuModel> mainMenu,
                             std::shared_ptr<const ILocalizedStrings> strings,
                             std::shared_ptr<const MenuActionTable> actions)
    : m_mainMenu(std::move(mainMenu)), m_strings(std::move(strings)), m_actions(std::move(actions)) {}

std::shared_ptr<IWindowView> QtViewFactory::makeWindowView(const std::string& name) {
    if (name == "V2ChatWindowController") {
        auto view = std::make_shared<V2ChatWindowView>();
        if (m_mainMenu) new MainMenuBar(view->window()->menuBar(), m_mainMenu, m_strings, m_actions);
        return view;
    }
    return nullptr;
}

}  // namespace ko
