// ko::QtViewFactory: makes the Qt windows of the window controllers by the
// controller's class name. "V2ChatWindowController" gets the main window,
// with the application's menu bar drawn from the main menu model; names whose
// windows do not exist yet get null, and their controllers work without one.
// Every window it made can be found again from its top-level widget, as long
// as the view lives (viewOf()).
//
// Thread affinity: GUI thread only.
#pragma once

#include "UI/ports/IViewFactory.h"

#include <memory>

class QWidget;

namespace ko {

class ILocalizedStrings;
class MainMenuModel;
class MenuActionTable;

class QtViewFactory : public IViewFactory {
public:
    // Any argument may be null: no menu model, no menu bar; no strings, the
    // keys stand for their texts; no action table, chosen items do nothing.
    QtViewFactory(std::shared_ptr<MainMenuModel> mainMenu, std::shared_ptr<const ILocalizedStrings> strings,
                  std::shared_ptr<const MenuActionTable> actions);

    std::shared_ptr<IWindowView> makeWindowView(const std::string& name) override;

    // The live view a factory of this process made for the top-level widget
    // `window`; null for any other widget.
    static std::shared_ptr<IWindowView> viewOf(const QWidget* window);
    // The top-level widget of a live view a factory of this process made;
    // null for any other view.
    static QWidget* widgetOf(const std::shared_ptr<IWindowView>& view);

private:
    std::shared_ptr<MainMenuModel> m_mainMenu;
    std::shared_ptr<const ILocalizedStrings> m_strings;
    std::shared_ptr<const MenuActionTable> m_actions;
};

}  // namespace ko
