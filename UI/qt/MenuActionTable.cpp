// The menu's action words as an explicit table. The edit words are handed to
// the focused widget by slot name, so a text field copies and pastes without
// the menu knowing its type; only the words listed here are ever sent.
#include "UI/qt/MenuActionTable.h"

#include "UI/ports/IApplicationPort.h"
#include "platform/PlatformLog.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

namespace ko {
namespace {

constexpr const char* kMenuActionTableTag = "MenuActionTable";

void sendToFocusWidget(const char* slot) {
    QWidget* widget = QApplication::focusWidget();
    if (!widget) return;
    const QByteArray signature = QByteArray(slot) + "()";
    if (widget->metaObject()->indexOfMethod(signature.constData()) < 0) return;
    QMetaObject::invokeMethod(widget, slot);
}

void onActiveWindow(const std::function<void(QWidget&)>& action) {
    if (QWidget* window = QApplication::activeWindow()) action(*window);
}

}  // namespace

MenuActionTable MenuActionTable::standard(std::shared_ptr<IApplicationPort> application) {
    MenuActionTable table;
    table.set("terminate", [application] {
        if (application) application->quit(0);
    });
    table.set("hide", [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->isWindow()) widget->showMinimized();
    });
    table.set("performMiniaturize", [] { onActiveWindow([](QWidget& w) { w.showMinimized(); }); });
    table.set("performClose", [] { onActiveWindow([](QWidget& w) { w.close(); }); });
    table.set("toggleFullScreen", [] {
        onActiveWindow([](QWidget& w) { w.isFullScreen() ? w.showNormal() : w.showFullScreen(); });
    });
    for (const char* slot : {"undo", "redo", "cut", "copy", "paste", "selectAll"})
        table.set(slot, [slot] { sendToFocusWidget(slot); });
    return table;
}

void MenuActionTable::set(const std::string& word, Handler handler) {
    m_handlers[word] = std::move(handler);
}

bool MenuActionTable::perform(const std::string& word) const {
    const auto it = m_handlers.find(word);
    if (it == m_handlers.end() || !it->second) {
        PlatformLog::warning(kMenuActionTableTag, "no handler for the menu action \"" + word + "\"");
        return false;
    }
    it->second();
    return true;
}

}  // namespace ko
