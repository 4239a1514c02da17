// The config family. The answer's `config` element holds one child per
// settings group, named after the group's field and in field order; a group
// exists only when the server sent it, except `media` and `menuConfig`, which
// the client's reader expects always: they are written empty when absent and,
// when present, hold one inner element named after their type (`forward`,
// `menu`) with the group's fields.
#include "IMProtocol/receive/Pb2XmppConfigHandlers.h"

#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppFieldWriter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Config = FamilyConfig::GetDynamicConfigAck::Config;

// A group whose element exists only when the group does.
template <typename Group>
void appendGroup(TiXmlElement& config, const char* name, bool present, const Group& group) {
    if (!present) return;
    auto* element = new TiXmlElement(name);
    write_field_attributes(group, *element);
    config.LinkEndChild(element);
}

// A group whose element always exists, holding the group as `inner` when present.
template <typename Group>
void appendWrappedGroup(TiXmlElement& config, const char* name, const char* inner, bool present,
                        const Group& group) {
    auto* element = new TiXmlElement(name);
    config.LinkEndChild(element);
    appendGroup(*element, inner, present, group);
}

}  // namespace

int pb2xmpp_config_get_dynamic_config_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    open_header(envelope, header, "config", IMPacketHeader::kTypeRequest, "get_dynamic_config");
    write_field_params(envelope.family_config().get_dynamic_config_req().header(), header);
    return kPb2XmppOk;
}

int pb2xmpp_config_get_dynamic_config_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body) {
    const FamilyConfig::GetDynamicConfigAck& source = envelope.family_config().get_dynamic_config_ack();
    open_header(envelope, header, "config", IMPacketHeader::kTypeAck, "get_dynamic_config");
    write_field_params(source.header(), header);
    if (!source.has_config()) return kPb2XmppOk;
    const Config& config = source.config();
    TiXmlElement root("config");
    appendGroup(root, "file_forward", config.has_file_forward(), config.file_forward());
    appendWrappedGroup(root, "media", "forward", config.has_media(), config.media());
    appendGroup(root, "ImgHead", config.has_imghead(), config.imghead());
    appendGroup(root, "nNatDirtConGap", config.has_nnatdirtcongap(), config.nnatdirtcongap());
    appendWrappedGroup(root, "menuConfig", "menu", config.has_menuconfig(), config.menuconfig());
    appendGroup(root, "voiceconfig", config.has_voiceconfig(), config.voiceconfig());
    appendGroup(root, "mchat", config.has_mchat(), config.mchat());
    appendGroup(root, "windowhandle", config.has_windowhandle(), config.windowhandle());
    appendGroup(root, "groupfile", config.has_groupfile(), config.groupfile());
    print_field_body(root, header, body);
    return kPb2XmppOk;
}

}  // namespace kocore
