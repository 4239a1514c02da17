// A handler for the converter's fuzz targets that walks a packet the way the
// families' handlers do (common opening, numeric and list parameters, XML body
// with positions, element and header checks) without the generated schema
// headers. Registered on first use under keys the seeds reach: "fuzz_probe_r"
// converts without the check flag, "msg_probe_r" with it.
#pragma once

#include "IMProtocol/send/Xmpp2PbEnvelope.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/send/Xmpp2PbUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>

namespace kofuzz {

inline int readProbeElement(const TiXmlElement* root, const TiXmlElement* e, bool check) {
    volatile uint32_t sink = kocore::get_xml_element_index(root, e);
    int read = 0;
    if (const char* v = e->Attribute("c")) {
        sink = kocore::string_to_value<uint32_t>(v);
        ++read;
    }
    if (const char* v = e->Attribute("t")) {
        sink = kocore::string_to_bool(v) ? 1u : 0u;
        ++read;
    }
    (void)sink;
    return check ? kocore::check_xml_element(e, 0, read) : 0;
}

inline int xmpp2pb_fuzz_probe_R(const kocore::IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check) {
    using namespace kocore;
    int consumed = open_envelope(header, envelope, 9);  // MSG
    for (const char* name : {"uid", "to", "flag"}) {
        if (!header.hasParam(name)) continue;
        volatile uint64_t sink = string_to_value<uint64_t>(header.getParam(name));
        (void)sink;
        ++consumed;
    }
    if (header.hasParam("at_uids")) {
        for (const std::string& piece : split_string(header.getParam("at_uids"), ',')) {
            volatile int32_t sink = string_to_value<int32_t>(piece);
            (void)sink;
        }
        ++consumed;
    }
    TiXmlDocument doc;
    const int loaded = load_xml_body(body, bodyLen, doc);
    if (loaded < 0) return loaded;
    if (const TiXmlElement* root = loaded == 0 ? doc.FirstChildElement("msg") : nullptr) {
        int converted = 0;
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement(), ++converted) {
            if (const int rc = readProbeElement(root, e, check)) return rc;
        }
        if (check) {
            if (const int rc = check_xml_element(root, converted, 0)) return rc;
        }
    }
    if (check && !is_convert_param_success(header, consumed)) return kXmpp2PbHeaderCheck;
    return kXmpp2PbOk;
}

inline void registerProbeHandlers() {
    static const bool registered = kocore::register_xmpp2pb_handler("fuzz_probe_r", xmpp2pb_fuzz_probe_R) &&
                                   kocore::register_xmpp2pb_handler("msg_probe_r", xmpp2pb_fuzz_probe_R);
    (void)registered;
}

}  // namespace kofuzz
