// PropWrapperBase: a property tree behind one mutex.
//
// Thread affinity: none; every operation takes the wrapper's mutex for its
// whole run, so any thread may call any member at any time.
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <mutex>
#include <optional>
#include <string>

namespace kocore {

// Owns the configuration tree and the non-recursive mutex that guards it.
// Operations never throw: a failure inside is logged as "exception caught"
// with the operation's signature and turned into the documented result.
class PropWrapperBase {
public:
    PropWrapperBase() = default;
    PropWrapperBase(const PropWrapperBase&) = delete;
    PropWrapperBase& operator=(const PropWrapperBase&) = delete;
    virtual ~PropWrapperBase() = default;

    // Number of children of the node at `path`; 0 (and one log line) when
    // the node is missing.
    int arrayCount(const std::string& path) const;

    // Value of the child at the 0-based `index` of the node at `path`; ""
    // when the node is missing or the index lies outside its children.
    std::string arrayItem(const std::string& path, int index) const;

    // The same read, telling a missing item (nullopt) from an empty one, so
    // that a caller needs no separate arrayCount that a concurrent load
    // could outdate.
    std::optional<std::string> findArrayItem(const std::string& path, int index) const;

protected:
    // Logs the one line every failed operation writes; `signature` is the
    // operation's full signature as the compiler spells it.
    static void logException(const char* signature);

    // Reads a node's text as a decimal int: optional sign, digits, white
    // space allowed around it; anything else counts as absent.
    static bool parseInteger(const std::string& text, int& value);

    boost::property_tree::ptree m_tree;
    mutable std::mutex m_mutex;
};

}  // namespace kocore
