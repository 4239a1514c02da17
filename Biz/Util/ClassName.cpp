// Class names from the C++ type information, demangled and stripped of their
// namespaces (template arguments keep theirs).
#include "Biz/Util/ClassName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace ko {

std::string className(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // The last "::" before any template argument list ends the qualification.
    const std::size_t open = name.find('<');
    const std::size_t colons = name.rfind("::", open == std::string::npos ? std::string::npos : open);
    if (colons != std::string::npos && (open == std::string::npos || colons < open))
        name.erase(0, colons + 2);
    return name;
}

}  // namespace ko
