// JSON text of the last-connect record, in the same writer and form as the
// attempt list (indented, every value a string, fixed member order).
#include "IMNetManager/LastConnectInfo.h"

#include "transport/JsonDelegate.h"

#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace kocore {

std::string LastConnectInfo::serializeToString() const {
    namespace pt = boost::property_tree;
    pt::ptree info;
    info.put("ip", ip);
    info.put("port", std::to_string(port));
    info.put("emsg", emsg);
    info.put("ecode", std::to_string(ecode));
    info.put("ko_code", std::to_string(ko_code));
    info.put("error_condition", std::to_string(error_condition));
    pt::ptree root;
    root.add_child("login_info", info);
    std::ostringstream text;
    JsonDelegate::write(text, root);
    return text.str();
}

}  // namespace kocore
