// PropWrapperBase: a property tree behind one mutex.
//
// Thread affinity: none; every operation takes the wrapper's mutex for its
// whole run, so any thread may call any member at any time.
#pragma once

#include "transport/IpItem.h"

#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

    // Relocation entries: the node at `path` is an array of objects with
    // "ip" (text), "ports" (array of ints) and an optional "force" ("true",
    // "false", 1 or 0). Each element becomes, in order, an IpItem of type 6.
    // A missing node, or any malformed element, refuses the whole read: one
    // "exception caught" line names the reason and the list is empty.
    // get_ips takes the mutex; get_ips_no_lock expects the caller to hold it.
    std::vector<IpItem> get_ips(const std::string& path);
    std::vector<IpItem> get_ips_no_lock(const std::string& path);
    // The same read under the mutex, telling a refused node (nullopt) from
    // an empty array.
    std::optional<std::vector<IpItem>> findIps(const std::string& path) const;

    // Bounds of a relocation list: the text may come from the server.
    static constexpr std::size_t kMaxIpEntries = 64;
    static constexpr std::size_t kMaxIpPorts = 16;
    static constexpr std::size_t kMaxIpLength = 255;

protected:
    // Logs the one line every failed operation writes; `signature` is the
    // operation's full signature as the compiler spells it.
    static void logException(const char* signature);

    // Reads a node's text as a decimal int: optional sign, digits, white
    // space allowed around it; anything else counts as absent.
    static bool parseInteger(const std::string& text, int& value);

    // Reads the relocation entries of `node` into `out`; false with the
    // reason in `error` when the node is not a well-formed, bounded list.
    static bool readIpItems(const boost::property_tree::ptree& node, std::vector<IpItem>& out,
                            std::string& error);
    // One element of a relocation list into `item`; "" when well formed,
    // else what is wrong with it.
    static std::string readIpEntry(const boost::property_tree::ptree& entry, IpItem& item);
    // The relocation entries at `path`, the mutex already held; nullopt
    // (and one log line) when refused.
    std::optional<std::vector<IpItem>> readIpsLocked(const std::string& path) const;

    boost::property_tree::ptree m_tree;
    mutable std::mutex m_mutex;
};

}  // namespace kocore
