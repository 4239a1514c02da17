// The config, cm and conntest families' text-to-envelope handlers.
//
// Each handler is one row of the common shape (Xmpp2PbFamilyMethod). The
// configuration answer's body maps onto its schema by name, mixed-case names
// included ("ImgHead", "nAPGapTime"); only two groups depart from the default:
// "media" and "menuConfig" hold their settings in one inner element
// ("forward", "menu"), and a wrapper without it leaves the group unset. Each
// group is read from the first element of its name, so a repeated group is a
// child left unconverted, which the check refuses.
#include "IMProtocol/convert/Xmpp2PbConfigHandlers.h"

#include "IMProtocol/convert/Xmpp2PbFamilyMethod.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Body = Xmpp2PbBody;

KO_XMPP2PB_READER(configReqHeader, FamilyConfig::GetDynamicConfigReq::Header, {})
KO_XMPP2PB_READER(configAckHeader, FamilyConfig::GetDynamicConfigAck::Header, {})
KO_XMPP2PB_READER(configAckBody, FamilyConfig::GetDynamicConfigAck,
                  {Rule::ignored("header"), Rule::wrapped("config.media", "media", "forward"),
                   Rule::wrapped("config.menuConfig", "menuConfig", "menu")})
KO_XMPP2PB_READER(typReqHeader, FamilyCm::TypReq::Header, {})
KO_XMPP2PB_READER(typAckHeader, FamilyCm::TypAck::Header, {})
KO_XMPP2PB_READER(tuNotifyHeader, FamilyConntest::TUNotify::Header, {})

}  // namespace

int xmpp2pb_config_get_dynamic_config_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check) {
    static const Xmpp2PbFamilyMethod row{ZTIMProtocol::CONFIG, "family_config",
                                         FamilyConfig::GET_DYNAMIC_CONFIG_REQ, "get_dynamic_config_req",
                                         &configReqHeader()};
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_config_get_dynamic_config_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check) {
    static const Xmpp2PbFamilyMethod row{
        ZTIMProtocol::CONFIG,     "family_config",    FamilyConfig::GET_DYNAMIC_CONFIG_ACK,
        "get_dynamic_config_ack", &configAckHeader(), Body::kXml,
        &configAckBody()};
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_cm_typ_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                     bool check) {
    static const Xmpp2PbFamilyMethod row{ZTIMProtocol::CM, "family_cm", FamilyCm::TYP_REQ, "typ_req",
                                         &typReqHeader()};
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_cm_typ_A(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                     bool check) {
    static const Xmpp2PbFamilyMethod row{ZTIMProtocol::CM, "family_cm", FamilyCm::TYP_ACK, "typ_ack",
                                         &typAckHeader()};
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_conntest_tu_N(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                          bool check) {
    static const Xmpp2PbFamilyMethod row{ZTIMProtocol::CONNTEST,    "family_conntest",
                                         FamilyConntest::TU_NOTIFY, "tu_notify",
                                         &tuNotifyHeader(),         Body::kOpaque};
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

std::vector<std::string> xmpp2pb_config_reader_problems() {
    return xmpp2pb_reader_problems({&configReqHeader(), &configAckHeader(), &configAckBody(), &typReqHeader(),
                                    &typAckHeader(), &tuNotifyHeader()});
}

}  // namespace kocore
