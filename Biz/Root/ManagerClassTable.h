// ko::ManagerClassTable: the business registry's classes by name.
//
// The registry creates every manager from its class name; this table answers
// "which factory makes the class of this name". It is filled explicitly
// (standard() lists every manager class of the program), never by static
// self-registration, which static libraries silently drop. Tests take the
// standard table and replace or remove entries before a registry loads.
//
// Thread affinity: a plain value; callers serialise changes to one table.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ko {

class BaseManager;
class BizFacadeImp;

class ManagerClassTable {
public:
    // Makes one manager bound to the registry; null when it cannot.
    using Factory = std::function<std::shared_ptr<BaseManager>(const std::shared_ptr<BizFacadeImp>&)>;

    // Every manager class of the program, under its class name.
    static ManagerClassTable standard();

    // The factory of a class constructed as T(registry).
    template <class T>
    static Factory factoryOf() {
        return [](const std::shared_ptr<BizFacadeImp>& imp) -> std::shared_ptr<BaseManager> {
            return std::make_shared<T>(imp);
        };
    }

    // Registers (or replaces) the class `name`.
    void set(std::string name, Factory factory);
    // Forgets the class `name`.
    void remove(std::string_view name);
    // The factory of `name`, or null.
    const Factory* find(std::string_view name) const;
    std::size_t size() const { return m_factories.size(); }

private:
    std::map<std::string, Factory, std::less<>> m_factories;
};

}  // namespace ko
