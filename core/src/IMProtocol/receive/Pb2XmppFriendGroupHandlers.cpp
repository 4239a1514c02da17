// Friend and group packets from envelopes. The two friend records hold the
// same four fields under different numbers, and each list writes its
// attributes in its own record's field order; the group details put their
// manager list between the attributes, which still print in the start tag in
// the order set. Both follow from walking each record in field-number order.
#include "IMProtocol/receive/Pb2XmppFriendGroupHandlers.h"

#include "IMProtocol/receive/Pb2XmppFamilyWriter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using namespace pb2xmpp_rowtypes;
// Neither family writes a list into one value: the separator goes unused.
constexpr Pb2XmppListStyle kFriendGroupListStyle{';'};

template <typename Source>
int friendPacket(const ZTIMProtocol& envelope, const Source& source, int32_t kind, const char* method,
                 IMPacketHeader& header) {
    open_family_packet(envelope, source, "friend", kind, method, header);
    return kPb2XmppOk;
}

template <typename Source>
int groupPacket(const ZTIMProtocol& envelope, const Source& source, int32_t kind, const char* method,
                IMPacketHeader& header) {
    open_family_packet(envelope, source, "group", kind, method, header);
    return kPb2XmppOk;
}

}  // namespace

int pb2xmpp_friend_get_multi_friend_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return friendPacket(envelope, envelope.family_friend().get_multi_friend_req(), kR, "get_multi_friend",
                        header);
}

int pb2xmpp_friend_get_multi_friend_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body) {
    const auto& ack = envelope.family_friend().get_multi_friend_ack();
    friendPacket(envelope, ack, kA, "get_multi_friend", header);
    return write_list_body("friend_set", "friend", ack.friend_set(), kFriendGroupListStyle, header, body);
}

int pb2xmpp_friend_get_friend_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return friendPacket(envelope, envelope.family_friend().get_friend_req(), kR, "get_friend", header);
}

int pb2xmpp_friend_get_friend_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& ack = envelope.family_friend().get_friend_ack();
    friendPacket(envelope, ack, kA, "get_friend", header);
    return write_list_body("friend_set", "friend", ack.friend_set(), kFriendGroupListStyle, header, body);
}

int pb2xmpp_friend_q_type_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return friendPacket(envelope, envelope.family_friend().q_type_req(), kR, "q_type", header);
}

int pb2xmpp_friend_q_type_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return friendPacket(envelope, envelope.family_friend().q_type_ack(), kA, "q_type", header);
}

int pb2xmpp_group_get_list_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return groupPacket(envelope, envelope.family_group().get_list_req(), kR, "get_list", header);
}

int pb2xmpp_group_get_list_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& ack = envelope.family_group().get_list_ack();
    groupPacket(envelope, ack, kA, "get_list", header);
    return write_list_body("group_set", "group", ack.group_set(), kFriendGroupListStyle, header, body);
}

int pb2xmpp_group_get_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return groupPacket(envelope, envelope.family_group().get_req(), kR, "get", header);
}

int pb2xmpp_group_get_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& ack = envelope.family_group().get_ack();
    groupPacket(envelope, ack, kA, "get", header);
    return write_element_body(ack.has_group() ? &ack.group() : nullptr, "group", kFriendGroupListStyle,
                              header, body);
}

int pb2xmpp_group_get_msg_scheme_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return groupPacket(envelope, envelope.family_group().get_msg_scheme_req(), kR, "get_msg_scheme", header);
}

int pb2xmpp_group_get_msg_scheme_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& ack = envelope.family_group().get_msg_scheme_ack();
    groupPacket(envelope, ack, kA, "get_msg_scheme", header);
    return write_element_body(ack.has_msg_scheme() ? &ack.msg_scheme() : nullptr, "msg_scheme",
                              kFriendGroupListStyle, header, body);
}

}  // namespace kocore
