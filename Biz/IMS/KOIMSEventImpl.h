// ko::KOIMSEventImpl: one server notification as an event for the server
// session manager: the command word as received (`module`), the method word
// (`function`) and the payload (`data`: the parsed notification object, or
// the packet itself where a module says so).
//
// Thread affinity: a value built by the module that received the packet and
// then handed on; not changed afterwards.
#pragma once

#include <any>
#include <string>

namespace ko {

class KOIMSEventImpl {
public:
    KOIMSEventImpl() = default;
    KOIMSEventImpl(std::string module, std::string function, std::any data)
        : m_module(std::move(module)), m_function(std::move(function)), m_data(std::move(data)) {}

    const std::string& module() const { return m_module; }
    void setModule(std::string module) { m_module = std::move(module); }
    const std::string& function() const { return m_function; }
    void setFunction(std::string function) { m_function = std::move(function); }
    // Typically a std::shared_ptr of the module's notification object.
    const std::any& data() const { return m_data; }
    void setData(std::any data) { m_data = std::move(data); }

    // Nothing to finish: events carry no resources.
    void finish() {}

private:
    std::string m_module;
    std::string m_function;
    std::any m_data;
};

}  // namespace ko
