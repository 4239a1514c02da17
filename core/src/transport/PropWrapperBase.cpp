// The locked tree every configuration read and write goes through. Paths are
// keys joined by "."; a JSON array is a node whose children have empty keys.
// Nothing thrown by the tree or its parsers leaves this layer: each operation
// catches, logs one line with its signature and answers its failure value.
//
// The relocation-entry reader checks every element before it accepts any:
// the list may come from the server at run time, so its length, the ports
// per entry and the address text are bounded, and one malformed element
// refuses the whole list rather than leaving a partial one.
#include "transport/PropWrapperBase.h"

#include "util/KoCoreLog.h"

#include <charconv>
#include <iterator>

namespace kocore {
namespace {

namespace pt = boost::property_tree;

// A node that holds a value and no children: a JSON string, number or
// boolean.
bool isScalar(const pt::ptree& node) {
    return node.empty();
}

}  // namespace

void PropWrapperBase::logException(const char* signature) {
    PrintLogW("exception caught: %s\r\n", signature);
}

bool PropWrapperBase::parseInteger(const std::string& text, int& value) {
    // The C locale's white space, whatever the process locale is.
    constexpr const char* kSpace = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return false;
    const auto last = text.find_last_not_of(kSpace) + 1;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    // from_chars takes a minus sign but not a plus sign; a plus sign before a
    // number still reads as a decimal int.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
    int parsed = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, parsed, 10);
    if (ec != std::errc() || ptr != end) return false;
    value = parsed;
    return true;
}

int PropWrapperBase::arrayCount(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    try {
        return static_cast<int>(m_tree.get_child(path).size());
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return 0;
    }
}

std::string PropWrapperBase::arrayItem(const std::string& path, int index) const {
    return findArrayItem(path, index).value_or(std::string());
}

std::optional<std::string> PropWrapperBase::findArrayItem(const std::string& path, int index) const {
    std::lock_guard lock(m_mutex);
    try {
        const auto& node = m_tree.get_child(path);
        if (index < 0 || static_cast<std::size_t>(index) >= node.size()) return std::nullopt;
        return std::next(node.begin(), index)->second.data();
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return std::nullopt;
    }
}

}  // namespace kocore

namespace kocore {

bool PropWrapperBase::readIpItems(const pt::ptree& node, std::vector<IpItem>& out, std::string& error) {
    if (!node.data().empty() && node.empty()) {
        error = "relocation list is not an array";
        return false;
    }
    if (node.size() > kMaxIpEntries) {
        error = "relocation list has " + std::to_string(node.size()) + " entries, at most " +
                std::to_string(kMaxIpEntries) + " are taken";
        return false;
    }
    std::vector<IpItem> items;
    items.reserve(node.size());
    for (const auto& [key, entry] : node) {
        if (!key.empty()) {
            error = "relocation list is not an array";
            return false;
        }
        IpItem item;
        const std::string problem = readIpEntry(entry, item);
        if (!problem.empty()) {
            error = "relocation entry " + std::to_string(items.size()) + ": " + problem;
            return false;
        }
        items.push_back(std::move(item));
    }
    for (const IpItem& item : items)
        if (item.force) PrintLogI("force is true: IP:%s \r\n", item.ip.c_str());
    out = std::move(items);
    return true;
}

std::string PropWrapperBase::readIpEntry(const pt::ptree& entry, IpItem& item) {
    const auto ip = entry.get_child_optional("ip");
    if (!ip || !isScalar(*ip) || ip->data().empty() || ip->data().size() > kMaxIpLength)
        return "\"ip\" missing, empty, longer than " + std::to_string(kMaxIpLength) + " or not a text";
    const auto ports = entry.get_child_optional("ports");
    if (!ports || (isScalar(*ports) && !ports->data().empty())) return "\"ports\" missing or not an array";
    if (ports->size() > kMaxIpPorts) return "more than " + std::to_string(kMaxIpPorts) + " ports";
    item = IpItem(ip->data(), {}, IpItem::kIpList);
    for (const auto& [key, port] : *ports) {
        int value = 0;
        if (!key.empty() || !isScalar(port) || !parseInteger(port.data(), value) || value < 1 ||
            value > 65535)
            return "port \"" + port.data() + "\" is not in 1..65535";
        item.ports.push_back(value);
    }
    if (const auto force = entry.get_child_optional("force")) {
        const std::string& text = force->data();
        if (!isScalar(*force) || (text != "true" && text != "false" && text != "1" && text != "0"))
            return "\"force\" is not a boolean";
        item.force = text == "true" || text == "1";
    }
    return std::string();
}

std::vector<IpItem> PropWrapperBase::get_ips(const std::string& path) {
    std::lock_guard lock(m_mutex);
    return get_ips_no_lock(path);
}

std::vector<IpItem> PropWrapperBase::get_ips_no_lock(const std::string& path) {
    return readIpsLocked(path).value_or(std::vector<IpItem>());
}

std::optional<std::vector<IpItem>> PropWrapperBase::findIps(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    return readIpsLocked(path);
}

std::optional<std::vector<IpItem>> PropWrapperBase::readIpsLocked(const std::string& path) const {
    std::vector<IpItem> items;
    std::string error;
    try {
        if (readIpItems(m_tree.get_child(path), items, error)) return items;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = __PRETTY_FUNCTION__;
    }
    PrintLogW("exception caught: %s\r\n", error.c_str());
    return std::nullopt;
}

}  // namespace kocore
