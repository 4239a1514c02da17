// ko::className: the name of an object's class, or of a class, as text,
// without namespaces ("KoBMObject", not "ko::KoBMObject"). For a polymorphic
// object the name is that of its dynamic class.
//
// Thread affinity: stateless; safe from any thread.
#pragma once

#include <string>
#include <typeinfo>

namespace ko {

// The unqualified, demangled name of the type.
std::string className(const std::type_info& type);

template <class T>
std::string className() {
    return className(typeid(T));
}

template <class T>
std::string className(const T& object) {
    return className(typeid(object));
}

}  // namespace ko
