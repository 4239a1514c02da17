// ko::RegisteredClass: a class the program can make by name.
//
// C++ has no run-time class lookup, so the classes that are looked up by name
// (content renderers named after their content, for one) register themselves
// here: a name, the type their instances are made as (usually an interface)
// and a factory. The registry is the program's answer to "which class has this
// name"; ExecutionHelper::getClassByName() caches its answers. A name is
// registered once; a second registration of it is refused, so an answer, once
// given, stays true for the whole run.
//
// Thread affinity: instances are immutable; the registry is safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace ko {

class RegisteredClass {
public:
    template <class T>
    using Factory = std::function<std::shared_ptr<T>()>;

    // Registers `factory` under `name`, making instances as T. Refused (false,
    // with a warning in the log) for an empty name, an empty factory or a name
    // that is already registered.
    template <class T>
    static bool registerClass(std::string name, Factory<T> factory) {
        if (!factory) return registerErased(std::move(name), typeid(T), nullptr);
        return registerErased(
            std::move(name), typeid(T),
            [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); });
    }

    // The class registered under `name`, or null.
    static std::shared_ptr<const RegisteredClass> lookup(const std::string& name);

    const std::string& name() const { return m_name; }
    // Whether instances are made as T (the type given at registration).
    template <class T>
    bool makes() const {
        return m_type == std::type_index(typeid(T));
    }
    // A new instance as T; null when the class makes another type (the
    // instance does not conform) or the factory made none.
    template <class T>
    std::shared_ptr<T> newInstance() const {
        if (!makes<T>()) return nullptr;
        return std::static_pointer_cast<T>(m_factory());
    }

    using ErasedFactory = std::function<std::shared_ptr<void>()>;
    RegisteredClass(std::string name, std::type_index type, ErasedFactory factory)
        : m_name(std::move(name)), m_type(type), m_factory(std::move(factory)) {}

private:
    static bool registerErased(std::string name, const std::type_info& type, ErasedFactory factory);

    const std::string m_name;
    const std::type_index m_type;
    const ErasedFactory m_factory;
};

}  // namespace ko
