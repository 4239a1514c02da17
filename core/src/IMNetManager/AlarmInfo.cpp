// JSON text of the attempt list. Written with the property tree's JSON
// writer, as the application has always read it: indented, every value
// (numbers too) a JSON string, members in a fixed order.
#include "IMNetManager/AlarmInfo.h"

#include "transport/IpItem.h"
#include "transport/JsonDelegate.h"
#include "util/KoCoreLog.h"

#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace kocore {

std::string getTypeChange(int kind) {
    const std::string name = IpItem::kindName(kind);
    if (name.empty()) PrintLogW("$$$$$$%d", kind);
    return name;
}

std::string Body::serializeToString() const {
    namespace pt = boost::property_tree;
    if (alarms.empty()) return std::string();
    pt::ptree list;
    for (const AlarmInfo& alarm : alarms) {
        pt::ptree detail;
        detail.put("type", alarm.detail.type);
        detail.put("ip", alarm.detail.ip);
        detail.put("retry", std::to_string(alarm.detail.retry));
        detail.put("dnstime", std::to_string(alarm.detail.dnstime));
        detail.put("emsg", alarm.detail.emsg);
        pt::ptree ports;
        for (const int32_t port : alarm.detail.port)
            ports.push_back({std::string(), pt::ptree(std::to_string(port))});
        detail.add_child("port", ports);
        pt::ptree entry;
        entry.put("stage", alarm.stage);
        entry.put("ecode", std::to_string(alarm.ecode));
        entry.add_child("detail", detail);
        list.push_back({std::string(), entry});
    }
    pt::ptree root;
    root.add_child("alarm_info", list);
    std::ostringstream text;
    JsonDelegate::write(text, root);
    return text.str();
}

}  // namespace kocore
