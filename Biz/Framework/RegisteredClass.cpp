// The class registry: names to factories, filled by the classes themselves
// (typically from a registration function called at start-up). It lives for
// the process and is never destroyed, so lookups from worker threads stay
// valid while static destructors run at exit.
#include "Biz/Framework/RegisteredClass.h"

#include "Biz/Log/LogHelper.h"

#include <mutex>
#include <unordered_map>

namespace ko {
namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const RegisteredClass>> classes;
};

Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

}  // namespace

bool RegisteredClass::registerErased(std::string name, const std::type_info& type, ErasedFactory factory) {
    if (name.empty() || !factory) {
        LogHelper::logWithLevel(LogHelper::kWarning, "RegisteredClass::registerClass",
                                "refused: a class needs a name and a factory (\"" + name + "\")");
        return false;
    }
    auto entry = std::make_shared<const RegisteredClass>(name, std::type_index(type), std::move(factory));
    Registry& r = registry();
    {
        std::lock_guard guard(r.lock);
        if (r.classes.emplace(name, std::move(entry)).second) return true;
    }
    LogHelper::logWithLevel(LogHelper::kWarning, "RegisteredClass::registerClass",
                            "refused: class \"" + name + "\" is already registered");
    return false;
}

std::shared_ptr<const RegisteredClass> RegisteredClass::lookup(const std::string& name) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto found = r.classes.find(name);
    return found == r.classes.end() ? nullptr : found->second;
}

}  // namespace ko
