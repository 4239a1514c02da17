// Topic packets from envelopes. Lists of numbers travel joined by "," in one
// parameter or attribute (batch requests' topic ids and timestamps, all topic
// ids, a batch topic's members), and an empty list writes nothing. The
// notice of removed members is the one body without a common root: one
// top-level element per topic, so several topics print as several elements.
#include "IMProtocol/receive/Pb2XmppTopicHandlers.h"

#include "IMProtocol/receive/Pb2XmppFamilyWriter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using namespace pb2xmpp_rowtypes;
constexpr Pb2XmppListStyle kTopicListStyle{','};

template <typename Source>
int topicPacket(const ZTIMProtocol& envelope, const Source& source, int32_t kind, const char* method,
                IMPacketHeader& header) {
    open_family_packet(envelope, source, "topic", kind, method, header);
    return kPb2XmppOk;
}

template <typename Items>
int writeTopLevelNotices(const Items& items, IMPacketHeader& header, std::string& body) {
    TiXmlDocument document;
    for (const auto& item : items)
        append_family_element(document, "delete_member_notify", item, kTopicListStyle);
    finish_text_body(document, header, body);
    return kPb2XmppOk;
}

}  // namespace

int pb2xmpp_topic_delete_member_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().delete_member_req();
    topicPacket(envelope, source, kR, "delete_member", header);
    return write_list_body("delete_member", "member", source.delete_member(), kTopicListStyle, header, body);
}

int pb2xmpp_topic_delete_member_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().delete_member_ack(), kA, "delete_member", header);
}

int pb2xmpp_topic_delete_member_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().delete_member_notify();
    topicPacket(envelope, source, kN, "delete_member_notify", header);
    return writeTopLevelNotices(source.delete_member_notify(), header, body);
}

int pb2xmpp_topic_create_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().create_req();
    topicPacket(envelope, source, kR, "create", header);
    return write_element_body(source.has_create_topic() ? &source.create_topic() : nullptr, "create_topic",
                              kTopicListStyle, header, body);
}

int pb2xmpp_topic_create_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().create_ack();
    topicPacket(envelope, source, kA, "create", header);
    return write_list_body("member_set", "member", source.member_set(), kTopicListStyle, header, body);
}

int pb2xmpp_topic_get_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().get_req(), kR, "get", header);
}

int pb2xmpp_topic_get_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().get_ack();
    topicPacket(envelope, source, kA, "get", header);
    return write_element_body(source.has_topic() ? &source.topic() : nullptr, "topic", kTopicListStyle,
                              header, body);
}

int pb2xmpp_topic_set_info_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().set_info_req();
    topicPacket(envelope, source, kR, "set_info", header);
    return write_element_body(source.has_set_info() ? &source.set_info() : nullptr, "set_info",
                              kTopicListStyle, header, body);
}

int pb2xmpp_topic_set_info_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().set_info_ack(), kA, "set_info", header);
}

int pb2xmpp_topic_set_info_notify_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().set_info_notify_notify();
    topicPacket(envelope, source, kN, "set_info_notify", header);
    return write_element_body(source.has_topic() ? &source.topic() : nullptr, "topic", kTopicListStyle,
                              header, body);
}

int pb2xmpp_topic_get_member_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().get_member_req(), kR, "get_member", header);
}

int pb2xmpp_topic_get_member_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().get_member_ack();
    topicPacket(envelope, source, kA, "get_member", header);
    return write_list_body("member_set", "member", source.member_set(), kTopicListStyle, header, body);
}

int pb2xmpp_topic_get_msg_scheme_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().get_msg_scheme_req(), kR, "get_msg_scheme", header);
}

int pb2xmpp_topic_get_msg_scheme_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().get_msg_scheme_ack();
    topicPacket(envelope, source, kA, "get_msg_scheme", header);
    return write_element_body(source.has_msg_scheme() ? &source.msg_scheme() : nullptr, "msg_scheme",
                              kTopicListStyle, header, body);
}

int pb2xmpp_topic_set_msg_scheme_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().set_msg_scheme_req();
    topicPacket(envelope, source, kR, "set_msg_scheme", header);
    return write_element_body(source.has_msg_scheme() ? &source.msg_scheme() : nullptr, "msg_scheme",
                              kTopicListStyle, header, body);
}

int pb2xmpp_topic_set_msg_scheme_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().set_msg_scheme_ack(), kA, "set_msg_scheme", header);
}

int pb2xmpp_topic_personal_notify_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().personal_notify_notify();
    topicPacket(envelope, source, kN, "personal_notify", header);
    return write_element_body(source.has_topic() ? &source.topic() : nullptr, "topic", kTopicListStyle,
                              header, body);
}

int pb2xmpp_topic_get_latest_topics_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().get_latest_topics_req(), kR, "get_latest_topics",
                       header);
}

int pb2xmpp_topic_get_latest_topics_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body) {
    const auto& source = envelope.family_topic().get_latest_topics_ack();
    topicPacket(envelope, source, kA, "get_latest_topics", header);
    return write_list_body("topic_list", "topic", source.topic_list(), kTopicListStyle, header, body);
}

int pb2xmpp_topic_get_all_topic_ids_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().get_all_topic_ids_req(), kR, "get_all_topic_ids",
                       header);
}

int pb2xmpp_topic_get_all_topic_ids_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body) {
    const auto& source = envelope.family_topic().get_all_topic_ids_ack();
    topicPacket(envelope, source, kA, "get_all_topic_ids", header);
    return write_element_body(source.has_get_topic_ids() ? &source.get_topic_ids() : nullptr, "get_topic_ids",
                              kTopicListStyle, header, body);
}

int pb2xmpp_topic_batch_get_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().batch_get_req(), kR, "batch_get", header);
}

int pb2xmpp_topic_batch_get_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source = envelope.family_topic().batch_get_ack();
    topicPacket(envelope, source, kA, "batch_get", header);
    return write_list_body("topic_set", "topic", source.topic_set(), kTopicListStyle, header, body);
}

int pb2xmpp_topic_server_modify_info_N(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                       std::string& body) {
    const auto& source = envelope.family_topic().server_modify_info_notify();
    topicPacket(envelope, source, kN, "server_modify_info_notify", header);
    return write_element_body(source.has_topic() ? &source.topic() : nullptr, "topic", kTopicListStyle,
                              header, body);
}

int pb2xmpp_topic_batch_get_members_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().batch_get_members_req(), kR, "batch_get_members",
                       header);
}

int pb2xmpp_topic_batch_get_members_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body) {
    const auto& source = envelope.family_topic().batch_get_members_ack();
    topicPacket(envelope, source, kA, "batch_get_members", header);
    return write_list_body("topic_members", "topic", source.topic_members(), kTopicListStyle, header, body);
}

int pb2xmpp_topic_batch_get_msg_scheme_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    return topicPacket(envelope, envelope.family_topic().batch_get_msg_scheme_req(), kR,
                       "batch_get_msg_scheme", header);
}

int pb2xmpp_topic_batch_get_msg_scheme_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                         std::string& body) {
    const auto& source = envelope.family_topic().batch_get_msg_scheme_ack();
    topicPacket(envelope, source, kA, "batch_get_msg_scheme", header);
    return write_list_body("msg_schemes", "topic", source.msg_schemes(), kTopicListStyle, header, body);
}

}  // namespace kocore
