// The result text of network detection, in the form the application's
// statistics already read: boost property_tree's pretty JSON, where every
// leaf is a string, arrays have unnamed elements and an empty array is "".
// Round-trip times are written with 17 significant digits whatever the
// library's own precision for doubles.
#include "netdetect/DetectCmdResult.h"

#include "netdetect/DetectCmd.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <sstream>

namespace kocore {
namespace {

using boost::property_tree::ptree;

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

ptree itemTree(const std::string& busiType, const DetectItemResult& item) {
    ptree node;
    node.put("host", item.host);
    node.put("ip", item.ip);
    if (busiType == DETECT_BUSI_TYPE_PING) {
        node.put("pkgsent", item.pkgSent);
        node.put("pkgreceived", item.pkgReceived);
        node.put("min", number(item.min));
        node.put("max", number(item.max));
        node.put("avg", number(item.avg));
    } else if (busiType == DETECT_BUSI_TYPE_CONNECT) {
        node.put("port", item.port);
        node.put("success", item.success);
        node.put("timeused", item.timeUsed);
    }
    return node;
}

}  // namespace

std::string DetectCmdResult::toJson() const {
    try {
        ptree root;
        root.put("errcode", errCode);
        ptree results;
        for (const DetectResult& result : this->results) {
            ptree node;
            node.put("trace_id", result.traceId);
            node.put("busi_type", result.busiType);
            ptree items;
            for (const DetectItemResult& item : result.items)
                items.push_back({"", itemTree(result.busiType, item)});
            node.add_child("items", items);
            results.push_back({"", node});
        }
        root.add_child("results", results);
        std::ostringstream out;
        boost::property_tree::write_json(out, root, true);
        return out.str();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kocore
