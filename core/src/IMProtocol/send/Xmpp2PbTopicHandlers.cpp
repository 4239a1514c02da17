// The topic family's text-to-envelope handlers.
//
// Bodies take three shapes. A single element: only the first top-level
// element of its name is read, into a message created even when the element
// is empty. A list: records in item elements inside list elements, where the
// items of every list append to one repeated field ("delete_member" around
// "member"). The delete-member notice, whose list elements carry data of
// their own, and the create request, whose "member_set" wrappers flatten into
// one member list beside a single "topic_info", are the default mapping of
// their schema messages plus that one wrapper. Several numbers in one header
// parameter or attribute are a comma list: empty pieces skipped, the
// parameter or attribute counted once, nothing created without a number.
//
// The delete-member request has required fields (the header's "uid" and
// "topic_id", each member's "imid"). The handler does not test them: a packet
// without them converts to an incomplete envelope, which the send path's
// serialization refuses, so the packet goes out as text.
//
// The converter is built on first use (a function-local static: thread-safe,
// no start-up order) and only read afterwards.
#include "IMProtocol/send/Xmpp2PbTopicHandlers.h"

#include "IMProtocol/send/Xmpp2PbFamilyConverter.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Spec = Xmpp2PbMethodSpec;

// A list body: items named `item` inside list elements named `list`.
Spec topicListBody(int methodType, const char* field, const char* list, const char* item) {
    return Spec::withBody(methodType, {Rule::wrapped(field, list, item)});
}

const Xmpp2PbFamilyConverter& topicFamily() {
    using T = FamilyTopic;
    static const Xmpp2PbFamilyConverter family(
        ZTIMProtocol::TOPIC,
        {
            topicListBody(T::DELETE_MEMBER_REQ, "delete_member", "delete_member", "member"),
            Spec::headerOnly(T::DELETE_MEMBER_ACK),
            Spec::withBody(T::DELETE_MEMBER_NOTIFY),
            Spec::withBody(T::CREATE_REQ, {Rule::wrapped("create_topic.member_set", "member_set", "member")}),
            topicListBody(T::CREATE_ACK, "member_set", "member_set", "member"),
            Spec::headerOnly(T::GET_REQ),
            Spec::withBody(T::GET_ACK),
            Spec::withBody(T::SET_INFO_REQ),
            Spec::headerOnly(T::SET_INFO_ACK),
            Spec::withBody(T::SET_INFO_NOTIFY_NOTIFY),
            Spec::headerOnly(T::GET_MEMBER_REQ),
            topicListBody(T::GET_MEMBER_ACK, "member_set", "member_set", "member"),
            Spec::headerOnly(T::GET_MSG_SCHEME_REQ),
            Spec::withBody(T::GET_MSG_SCHEME_ACK),
            Spec::withBody(T::SET_MSG_SCHEME_REQ),
            Spec::headerOnly(T::SET_MSG_SCHEME_ACK),
            Spec::withBody(T::PERSONAL_NOTIFY_NOTIFY),
            Spec::headerOnly(T::GET_LATEST_TOPICS_REQ),
            topicListBody(T::GET_LATEST_TOPICS_ACK, "topic_list", "topic_list", "topic"),
            Spec::headerOnly(T::GET_ALL_TOPIC_IDS_REQ),
            Spec::withBody(T::GET_ALL_TOPIC_IDS_ACK),
            Spec::headerOnly(T::BATCH_GET_REQ),
            topicListBody(T::BATCH_GET_ACK, "topic_set", "topic_set", "topic"),
            Spec::withBody(T::SERVER_MODIFY_INFO_NOTIFY),
            Spec::headerOnly(T::BATCH_GET_MEMBERS_REQ),
            topicListBody(T::BATCH_GET_MEMBERS_ACK, "topic_members", "topic_members", "topic"),
            Spec::headerOnly(T::BATCH_GET_MSG_SCHEME_REQ),
            topicListBody(T::BATCH_GET_MSG_SCHEME_ACK, "msg_schemes", "msg_schemes", "topic"),
        });
    return family;
}

}  // namespace

KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_delete_member_R, topicFamily, FamilyTopic::DELETE_MEMBER_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_delete_member_A, topicFamily, FamilyTopic::DELETE_MEMBER_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_delete_member_N, topicFamily, FamilyTopic::DELETE_MEMBER_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_create_R, topicFamily, FamilyTopic::CREATE_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_create_A, topicFamily, FamilyTopic::CREATE_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_R, topicFamily, FamilyTopic::GET_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_A, topicFamily, FamilyTopic::GET_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_set_info_R, topicFamily, FamilyTopic::SET_INFO_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_set_info_A, topicFamily, FamilyTopic::SET_INFO_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_set_info_notify_N, topicFamily, FamilyTopic::SET_INFO_NOTIFY_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_member_R, topicFamily, FamilyTopic::GET_MEMBER_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_member_A, topicFamily, FamilyTopic::GET_MEMBER_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_msg_scheme_R, topicFamily, FamilyTopic::GET_MSG_SCHEME_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_msg_scheme_A, topicFamily, FamilyTopic::GET_MSG_SCHEME_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_set_msg_scheme_R, topicFamily, FamilyTopic::SET_MSG_SCHEME_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_set_msg_scheme_A, topicFamily, FamilyTopic::SET_MSG_SCHEME_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_personal_notify_N, topicFamily, FamilyTopic::PERSONAL_NOTIFY_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_latest_topics_R, topicFamily, FamilyTopic::GET_LATEST_TOPICS_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_latest_topics_A, topicFamily, FamilyTopic::GET_LATEST_TOPICS_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_all_topic_ids_R, topicFamily, FamilyTopic::GET_ALL_TOPIC_IDS_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_get_all_topic_ids_A, topicFamily, FamilyTopic::GET_ALL_TOPIC_IDS_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_batch_get_R, topicFamily, FamilyTopic::BATCH_GET_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_batch_get_A, topicFamily, FamilyTopic::BATCH_GET_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_server_modify_info_N, topicFamily,
                          FamilyTopic::SERVER_MODIFY_INFO_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_batch_get_members_R, topicFamily, FamilyTopic::BATCH_GET_MEMBERS_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_batch_get_members_A, topicFamily, FamilyTopic::BATCH_GET_MEMBERS_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_batch_get_msg_scheme_R, topicFamily,
                          FamilyTopic::BATCH_GET_MSG_SCHEME_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_topic_batch_get_msg_scheme_A, topicFamily,
                          FamilyTopic::BATCH_GET_MSG_SCHEME_ACK)

std::vector<std::string> xmpp2pb_topic_reader_problems() {
    return topicFamily().problems();
}

}  // namespace kocore
