// The menu bar as a view of the main menu model: built once (the model's
// shape never changes), then only the flags are copied over on every change.
#include "UI/qt/MainMenuBar.h"

#include "Biz/interfaces/ILocalizedStrings.h"
#include "UI/logic/MainMenuModel.h"
#include "UI/logic/strings/LocalizedStrings.h"
#include "UI/qt/MenuActionTable.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace ko {
namespace {

constexpr const char* kProductNameKey = "global_ProductName";

}  // namespace

MainMenuBar::MainMenuBar(QMenuBar* bar, std::shared_ptr<MainMenuModel> model,
                         std::shared_ptr<const ILocalizedStrings> strings,
                         std::shared_ptr<const MenuActionTable> actions)
    : QObject(bar), m_model(std::move(model)), m_strings(std::move(strings)), m_actions(std::move(actions)) {
    build(bar);
    if (m_model) m_observer = m_model->addObserver([this] { refresh(); });
    refresh();
}

MainMenuBar::~MainMenuBar() {
    if (m_model && m_observer) m_model->removeObserver(m_observer);
}

void MainMenuBar::build(QMenuBar* bar) {
    bar->clear();
    m_menus.clear();
    m_items.clear();
    if (!m_model) return;
    const std::string productName = m_strings ? m_strings->localizedString(kProductNameKey) : kProductNameKey;
    auto title = [&](const std::string& key) {
        const std::string text = m_strings ? m_strings->localizedString(key) : key;
        return QString::fromStdString(LocalizedStrings::substitute(text, {productName}));
    };
    for (std::size_t index = 0; index < m_model->menuCount(); ++index) {
        const MainMenu& model = m_model->menu(index);
        QMenu* menu = bar->addMenu(title(model.titleKey));
        menu->menuAction()->setData(static_cast<qulonglong>(index));
        std::vector<QAction*> actions;
        for (const MainMenuItem& item : model.items) {
            if (item.isSeparator()) {
                actions.push_back(menu->addSeparator());
                continue;
            }
            QAction* action = menu->addAction(title(item.titleKey));
            action->setData(item.tag);
            action->setMenuRole(QAction::NoRole);
            if (!item.shortcut.empty())
                action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
            const std::string word = item.action;
            connect(action, &QAction::triggered, this, [this, word] {
                if (!word.empty() && m_actions) m_actions->perform(word);
            });
            actions.push_back(action);
        }
        m_menus.push_back(menu);
        m_items.push_back(std::move(actions));
    }
}

void MainMenuBar::refresh() {
    if (!m_model) return;
    for (std::size_t index = 0; index < m_menus.size() && index < m_model->menuCount(); ++index) {
        const MainMenu& model = m_model->menu(index);
        for (std::size_t i = 0; i < m_items[index].size() && i < model.items.size(); ++i) {
            const MainMenuItem& item = model.items[i];
            if (item.isSeparator()) continue;
            QAction* action = m_items[index][i];
            action->setVisible(!item.hidden);
            action->setEnabled(model.autoenablesItems ? !item.action.empty() : item.enabled);
        }
    }
}

QMenu* MainMenuBar::menu(std::size_t index) const {
    return index < m_menus.size() ? m_menus[index] : nullptr;
}

QAction* MainMenuBar::action(std::size_t index, int tag) const {
    if (!m_model || index >= m_items.size()) return nullptr;
    const MainMenu& model = m_model->menu(index);
    for (std::size_t i = 0; i < m_items[index].size() && i < model.items.size(); ++i)
        if (!model.items[i].isSeparator() && model.items[i].tag == tag) return m_items[index][i];
    return nullptr;
}

}  // namespace ko
