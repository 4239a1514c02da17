// The detection command text. Every child of the JSON root is one item (an
// array of objects normally; an object's member names are ignored). Keys are
// optional; a scalar read where an object or array stands is the empty text,
// and a number that is not a whole int32 ("3000.5", "abc") reads as 0. A
// "ports" element that is not a whole number makes the whole command
// malformed: a check of some other port than the one asked for would report
// a wrong result, and skipping it silently would hide the mistake.
#include "netdetect/DetectCmd.h"

#include "util/KoCoreLog.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace kocore {

const std::string DETECT_BUSI_TYPE_PING = "ping";
const std::string DETECT_BUSI_TYPE_CONNECT = "connect";

namespace {

using boost::property_tree::ptree;

// The text of a scalar member; empty when missing or not a scalar.
std::string textOf(const ptree& node, const char* key) {
    const auto child = node.get_child_optional(key);
    if (!child || !child->empty()) return {};
    return child->data();
}

int32_t intOf(const ptree& node, const char* key) {
    const auto child = node.get_child_optional(key);
    if (!child || !child->empty()) return 0;
    return child->get_value_optional<int32_t>().value_or(0);
}

bool readItem(const ptree& node, DetectItem* item) {
    item->traceId = textOf(node, "trace_id");
    item->busiType = textOf(node, "busi_type");
    item->timeout = intOf(node, "timeout");
    item->queryCount = intOf(node, "querycount");
    const auto addrs = node.get_child_optional("addrs");
    if (!addrs) return true;
    for (const auto& [name, element] : *addrs) {
        const auto ip = element.get_child_optional("ip");
        if (!ip) continue;
        DetectAddr addr;
        addr.ip = ip->empty() ? ip->data() : std::string();
        if (const auto ports = element.get_child_optional("ports")) {
            for (const auto& [unused, port] : *ports) {
                const auto value = port.empty() ? port.get_value_optional<int32_t>() : boost::none;
                if (!value) {
                    PrintLogD("\nnetDetect: port \"%s\" is not a number", port.data().c_str());
                    return false;
                }
                addr.ports.push_back(*value);
            }
        }
        item->addrs.push_back(std::move(addr));
    }
    return true;
}

}  // namespace

bool DetectCmd::parseJson(const std::string& text) {
    items.clear();
    if (text.empty()) return false;
    ptree root;
    try {
        std::istringstream in(text);
        boost::property_tree::read_json(in, root);
    } catch (const std::exception& error) {
        PrintLogD("\nnetDetect: command is not JSON: %s", error.what());
        return false;
    }
    for (const auto& [name, node] : root) {
        DetectItem item;
        if (!readItem(node, &item)) {
            items.clear();
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

}  // namespace kocore
