// The standard window-controller table.
#include "UI/logic/WindowFactory.h"

#include "Biz/Log/LogHelper.h"
#include "UI/logic/PendingWindowControllers.h"
#include "UI/logic/V2ChatWindowController.h"

namespace ko {
namespace {

template <class T>
WindowFactory::Maker makerOf() {
    return [] { return std::make_shared<T>(); };
}

}  // namespace

WindowFactory::WindowFactory()
    : m_makers{
          {"V2ChatWindowController", makerOf<V2ChatWindowController>()},
          {"MessageManagerWindowController", makerOf<MessageManagerWindowController>()},
          {"ContactSelectorWindowController", makerOf<ContactSelectorWindowController>()},
          {"PreferenceWindowController", makerOf<PreferenceWindowController>()},
          {"UpdateKoController", makerOf<UpdateKoController>()},
          {"SetAvatarWindowController", makerOf<SetAvatarWindowController>()},
          {"DataMigrationWindowController", makerOf<DataMigrationWindowController>()},
      } {}

std::shared_ptr<IWindowController> WindowFactory::makeWindowController(const std::string& name) {
    const auto it = m_makers.find(name);
    if (it == m_makers.end()) {
        KO_LOG(LogHelper::kError, "no window controller named \"" + name + "\"");
        return nullptr;
    }
    return it->second();
}

std::vector<std::string> WindowFactory::names() const {
    std::vector<std::string> out;
    for (const auto& [name, maker] : m_makers) out.push_back(name);
    return out;
}

}  // namespace ko
