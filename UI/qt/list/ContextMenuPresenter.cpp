// Renders context-menu models into QMenus; the model stays the truth, the
// QMenu is rebuilt at every opening.
#include "UI/qt/list/ContextMenuPresenter.h"

#include "UI/logic/list/MenuController.h"

#include <QCursor>

namespace ko {

void renderContextMenu(QMenu* menu, const std::shared_ptr<ContextMenuModel>& model) {
    menu->clear();
    if (!model) return;
    for (const auto& item : model->items) {
        if (!item || item->hidden) continue;
        const QString title = QString::fromStdString(item->title);
        if (item->hasSubmenuItems()) {
            QMenu* sub = menu->addMenu(title);
            sub->setEnabled(item->enabled);
            renderContextMenu(sub, item->submenu);
            continue;
        }
        QAction* action = menu->addAction(title);
        action->setEnabled(item->enabled);
        action->setData(QVariant::fromValue<qlonglong>(item->tag));
        std::weak_ptr<ContextMenuItem> weak = item;
        QObject::connect(action, &QAction::triggered, menu, [weak] {
            if (auto live = weak.lock()) live->click();
        });
    }
}

QMenu* makeContextMenu(const std::shared_ptr<MenuController>& controller, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<MenuController> weak = controller;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, weak] {
        auto live = weak.lock();
        if (!live) return;
        live->menuNeedsUpdate();
        renderContextMenu(menu, live->menu());
    });
    return menu;
}

QMenu* popUpContextMenu(MenuController& controller, QWidget* view) {
    QMenu* menu = makeContextMenu(controller.shared_from_this(), view);
    menu->popup(QCursor::pos());
    return menu;
}

}  // namespace ko
