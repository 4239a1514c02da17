// Window by controller name. The table grows one line per window as the
// subsystems that own them land.
#include "UI/qt/QtViewFactory.h"

#include "UI/qt/MainMenuBar.h"
#include "UI/qt/V2ChatWindowView.h"

#include <QMainWindow>
#include <QMenuBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace ko {
namespace {

// The views made so far with their top-level widgets. A widget address is
// only trusted while its view lives: the view owns the widget, so a live view
// means the address still names that widget.
std::vector<std::pair<const QWidget*, std::weak_ptr<IWindowView>>>& madeViews() {
    static std::vector<std::pair<const QWidget*, std::weak_ptr<IWindowView>>> views;
    return views;
}

void rememberView(const QWidget* window, const std::shared_ptr<IWindowView>& view) {
    auto& views = madeViews();
    views.erase(
        std::remove_if(views.begin(), views.end(), [](const auto& made) { return made.second.expired(); }),
        views.end());
    views.emplace_back(window, view);
}

}  // namespace

QtViewFactory::QtViewFactory(std::shared_ptr<MainMenuModel> mainMenu,
                             std::shared_ptr<const ILocalizedStrings> strings,
                             std::shared_ptr<const MenuActionTable> actions)
    : m_mainMenu(std::move(mainMenu)), m_strings(std::move(strings)), m_actions(std::move(actions)) {}

std::shared_ptr<IWindowView> QtViewFactory::makeWindowView(const std::string& name) {
    if (name == "V2ChatWindowController") {
        auto view = std::make_shared<V2ChatWindowView>();
        if (m_mainMenu) new MainMenuBar(view->window()->menuBar(), m_mainMenu, m_strings, m_actions);
        rememberView(view->window(), view);
        return view;
    }
    return nullptr;
}

std::shared_ptr<IWindowView> QtViewFactory::viewOf(const QWidget* window) {
    if (!window) return nullptr;
    for (const auto& [widget, view] : madeViews())
        if (widget == window)
            if (auto live = view.lock()) return live;
    return nullptr;
}

QWidget* QtViewFactory::widgetOf(const std::shared_ptr<IWindowView>& view) {
    if (!view) return nullptr;
    for (const auto& [widget, made] : madeViews())
        if (made.lock() == view) return const_cast<QWidget*>(widget);
    return nullptr;
}

}  // namespace ko
