// The window controllers of subsystems not built yet, each as a placeholder
// under its class name: it gets its window from the view factory by that name
// on first use (null when the toolkit has none) and answers its interface with no effect
// and zero values. When a subsystem arrives, its controller's line goes and
// its own class takes the name in WindowFactory's table.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IContactSelectorWindowController.h"
#include "UI/logic/interfaces/IDataMigrationWindowController.h"
#include "UI/logic/interfaces/IMessageManagerWindowController.h"
#include "UI/logic/interfaces/IPreferenceWindowController.h"
#include "UI/logic/interfaces/ISetAvatarWindowController.h"
#include "UI/logic/interfaces/IUpdateKoController.h"

#include <memory>
#include <string>

namespace ko {

// The view factory's window for `className`, or null.
std::shared_ptr<IWindowView> makePendingWindowView(const std::string& className);

// The window part every placeholder shares: the view of its name, made when
// first asked for (a controller used only for a check makes no window).
template <class Interface>
class PendingWindowController : public Interface {
public:
    explicit PendingWindowController(std::string className) : m_className(std::move(className)) {}

    std::shared_ptr<IWindowView> window() const override {
        if (!m_windowLoaded) {
            m_windowLoaded = true;
            m_window = makePendingWindowView(m_className);
        }
        return m_window;
    }
    void showWindow() override {
        if (const auto view = window()) view->showAndMakeKey();
    }
    void close() override {
        if (m_window) m_window->close();
    }

private:
    const std::string m_className;
    mutable bool m_windowLoaded = false;
    mutable std::shared_ptr<IWindowView> m_window;
};

class MessageManagerWindowController final : public PendingWindowController<IMessageManagerWindowController> {
public:
    MessageManagerWindowController() : PendingWindowController("MessageManagerWindowController") {}
    void setEmptyHtml() override {}
};

class ContactSelectorWindowController final
    : public PendingWindowController<IContactSelectorWindowController> {
public:
    ContactSelectorWindowController() : PendingWindowController("ContactSelectorWindowController") {}
};

class PreferenceWindowController final : public PendingWindowController<IPreferenceWindowController> {
public:
    PreferenceWindowController() : PendingWindowController("PreferenceWindowController") {}
    void showWithType(int) override {}
};

class UpdateKoController final : public PendingWindowController<IUpdateKoController> {
public:
    UpdateKoController() : PendingWindowController("UpdateKoController") {}
    bool isNeedReloadView(const nlohmann::ordered_json&) const override { return true; }
    void setViewController(int, const nlohmann::ordered_json&) override {}
};

class SetAvatarWindowController final : public PendingWindowController<ISetAvatarWindowController> {
public:
    SetAvatarWindowController() : PendingWindowController("SetAvatarWindowController") {}
    void updateMyOwnHead() override {}
    void updateGroupHead(std::int64_t) override {}
};

// Until the migration exists there is nothing to migrate.
class DataMigrationWindowController final : public PendingWindowController<IDataMigrationWindowController> {
public:
    DataMigrationWindowController() : PendingWindowController("DataMigrationWindowController") {}
    bool checkIsNeedDataMigration() override { return false; }
    bool checkIsNeedShareImagesFolderMigration() override { return false; }
    void startDataMigration() override {}
    void startShareImagesFolderMigration() override {}
    void sendStatisticForDataMigration() override {}
};

}  // namespace ko
