// ko::MainMenuBar: draws ko::MainMenuModel into a QMenuBar and keeps it drawn.
//
// One QMenu per model menu, in the model's order, one QAction per item in the
// item's order (separators included), titled from the string tables ("%@" in
// a title is the product's name). Each action carries its item's tag as data,
// so position and tag find it as they find the model's item. After every
// change of the model the actions' visibility and enabling are set again: a
// hidden item is invisible; in a menu with automatic enabling an item is
// enabled when it has an action word, otherwise by its own flag. Choosing an
// item hands its action word to the action table.
//
// The renderer is a child of the menu bar and ends with it.
//
// Thread affinity: GUI thread only (the model's observers run there too).
#pragma once

#include <QObject>

#include <cstddef>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace ko {

class ILocalizedStrings;
class MainMenuModel;
class MenuActionTable;

class MainMenuBar : public QObject {
public:
    // Fills `bar` (whatever it held is removed) and follows the model from now on.
    MainMenuBar(QMenuBar* bar, std::shared_ptr<MainMenuModel> model,
                std::shared_ptr<const ILocalizedStrings> strings,
                std::shared_ptr<const MenuActionTable> actions);
    ~MainMenuBar() override;

    // The top-level menu at `index`, or null.
    QMenu* menu(std::size_t index) const;
    // The first action with `tag` in menu `index` (separators excluded), or null.
    QAction* action(std::size_t index, int tag) const;

private:
    void build(QMenuBar* bar);
    void refresh();

    std::shared_ptr<MainMenuModel> m_model;
    std::shared_ptr<const ILocalizedStrings> m_strings;
    std::shared_ptr<const MenuActionTable> m_actions;
    int m_observer = 0;
    std::vector<QMenu*> m_menus;                 // owned by the menu bar
    std::vector<std::vector<QAction*>> m_items;  // per menu, per model item
};

}  // namespace ko
