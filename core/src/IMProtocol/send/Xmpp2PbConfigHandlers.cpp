// The config, cm and conntest families' text-to-envelope handlers.
//
// Each handler is a method of its family's converter; the probe notice's body
// is copied whole into `binary_data`. The configuration answer's body maps onto its schema by name,
// mixed-case names included ("ImgHead", "nAPGapTime"); only two groups depart from the default: "media" and
// "menuConfig" hold their settings in one inner element
// ("forward", "menu"), and a wrapper without it leaves the group unset. Each
// group is read from the first element of its name, so a repeated group is a
// child left unconverted, which the check refuses.
#include "IMProtocol/send/Xmpp2PbConfigHandlers.h"

#include "IMProtocol/send/Xmpp2PbFamilyConverter.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Spec = Xmpp2PbMethodSpec;

const Xmpp2PbFamilyConverter& configFamily() {
    static const Xmpp2PbFamilyConverter family(
        ZTIMProtocol::CONFIG, {
                                  Spec::headerOnly(FamilyConfig::GET_DYNAMIC_CONFIG_REQ),
                                  Spec::withBody(FamilyConfig::GET_DYNAMIC_CONFIG_ACK,
                                                 {Rule::wrapped("config.media", "media", "forward"),
                                                  Rule::wrapped("config.menuConfig", "menuConfig", "menu")}),
                              });
    return family;
}

const Xmpp2PbFamilyConverter& cmFamily() {
    static const Xmpp2PbFamilyConverter family(ZTIMProtocol::CM, {
                                                                     Spec::headerOnly(FamilyCm::TYP_REQ),
                                                                     Spec::headerOnly(FamilyCm::TYP_ACK),
                                                                 });
    return family;
}

const Xmpp2PbFamilyConverter& conntestFamily() {
    static const Xmpp2PbFamilyConverter family(ZTIMProtocol::CONNTEST,
                                               {Spec::opaque(FamilyConntest::TU_NOTIFY)});
    return family;
}

}  // namespace

KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_config_get_dynamic_config_R, configFamily,
                          FamilyConfig::GET_DYNAMIC_CONFIG_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_config_get_dynamic_config_A, configFamily,
                          FamilyConfig::GET_DYNAMIC_CONFIG_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_cm_typ_R, cmFamily, FamilyCm::TYP_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_cm_typ_A, cmFamily, FamilyCm::TYP_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_conntest_tu_N, conntestFamily, FamilyConntest::TU_NOTIFY)

std::vector<std::string> xmpp2pb_config_reader_problems() {
    return Xmpp2PbFamilyConverter::problemsOf({&configFamily(), &cmFamily(), &conntestFamily()});
}

}  // namespace kocore
