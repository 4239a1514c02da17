// The handler key -> handler table of the receive path.
//
// The rows are one constant array in ascending key order, checked at compile
// time (ascending, unique, 86 rows), and found by binary search: nothing is
// built at start-up. Registrations sit in an ordered map created on first use
// and are consulted before the rows. Reading the key out of an envelope needs
// the generated schema, so it lives with the envelope functions; this file
// sees only the forward declaration.
#include "IMProtocol/receive/Pb2XmppHandler.h"

#include "IMProtocol/receive/Pb2XmppChatMsgHandlers.h"
#include "IMProtocol/receive/Pb2XmppCmConntestHandlers.h"
#include "IMProtocol/receive/Pb2XmppConfigHandlers.h"
#include "IMProtocol/receive/Pb2XmppContactHandlers.h"
#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppFriendGroupHandlers.h"
#include "IMProtocol/receive/Pb2XmppMsgHandlers.h"
#include "IMProtocol/receive/Pb2XmppQueryHandlers.h"
#include "IMProtocol/receive/Pb2XmppTopicHandlers.h"
#include "IMProtocol/receive/Pb2XmppUserHandlers.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <algorithm>
#include <array>
#include <map>

namespace kocore {

int pb2xmpp_not_implemented(const ZTIMProtocol&, IMPacketHeader&, std::string&) {
    return kPb2XmppNotImplemented;
}

namespace {

using namespace pb2xmpp_rowtypes;
static_assert(kR == IMPacketHeader::kTypeRequest && kA == IMPacketHeader::kTypeAck &&
              kN == IMPacketHeader::kTypeNotify);
constexpr Pb2XmppHandler kNotBuilt = pb2xmpp_not_implemented;

constexpr Pb2XmppRow row(int32_t family, int32_t method, const char* name, int32_t kind, const char* command,
                         const char* methodWord, Pb2XmppHandler handler) {
    return {pb2xmpp_handler_key(family, method), name, kind, command, methodWord, handler};
}

// family, method type, handler name, kind, command word, method word, handler.
constexpr std::array kRows = {
    row(1, 1, "pb2xmpp_timestamp_user_R", kR, "timestamp", "user", pb2xmpp_timestamp_user_R),
    row(1, 2, "pb2xmpp_timestamp_user_A", kA, "timestamp", "user", pb2xmpp_timestamp_user_A),
    row(2, 1, "pb2xmpp_user_query_R", kR, "user", "query", pb2xmpp_user_query_R),
    row(2, 2, "pb2xmpp_user_query_A", kA, "user", "query", pb2xmpp_user_query_A),
    row(2, 3, "pb2xmpp_user_set_R", kR, "user", "set", pb2xmpp_user_set_R),
    row(2, 4, "pb2xmpp_user_set_A", kA, "user", "set", pb2xmpp_user_set_A),
    row(2, 5, "pb2xmpp_user_get_data_R", kR, "user", "get_data", pb2xmpp_user_get_data_R),
    row(2, 6, "pb2xmpp_user_get_data_A", kA, "user", "get_data", pb2xmpp_user_get_data_A),
    row(2, 7, "pb2xmpp_user_batch_N", kN, "user", "batch_notify", pb2xmpp_user_batch_N),
    row(2, 8, "pb2xmpp_user_batch_R", kR, "user", "batch_request", pb2xmpp_user_batch_R),
    row(3, 1, "pb2xmpp_query_get_latest_contacts_R", kR, "query", "get_latest_contacts",
        pb2xmpp_query_get_latest_contacts_R),
    row(3, 2, "pb2xmpp_query_get_latest_contacts_A", kA, "query", "get_latest_contacts",
        pb2xmpp_query_get_latest_contacts_A),
    row(3, 3, "pb2xmpp_query_get_offline_msg_R", kR, "query", "get_offline_msg",
        pb2xmpp_query_get_offline_msg_R),
    row(3, 4, "pb2xmpp_query_get_offline_msg_A", kA, "query", "get_offline_msg",
        pb2xmpp_query_get_offline_msg_A),
    row(3, 5, "pb2xmpp_query_offline_msg_count_R", kR, "query", "offline_msg_count",
        pb2xmpp_query_offline_msg_count_R),
    row(3, 6, "pb2xmpp_query_offline_msg_count_A", kA, "query", "offline_msg_count",
        pb2xmpp_query_offline_msg_count_A),
    row(3, 7, "pb2xmpp_query_get_diff_msgs_R", kR, "query", "get_diff_msgs", pb2xmpp_query_get_diff_msgs_R),
    row(3, 8, "pb2xmpp_query_get_diff_msgs_A", kA, "query", "get_diff_msgs", pb2xmpp_query_get_diff_msgs_A),
    row(3, 9, "pb2xmpp_query_get_last_messages_R", kR, "query", "get_last_messages",
        pb2xmpp_query_get_last_messages_R),
    row(3, 10, "pb2xmpp_query_get_last_messages_A", kA, "query", "get_last_messages",
        pb2xmpp_query_get_last_messages_A),
    row(3, 11, "pb2xmpp_query_offline_msg_N", kN, "query", "offline_msg_notify", pb2xmpp_query_offline_msg_N),
    row(3, 12, "pb2xmpp_query_get_list_change_R", kR, "query", "get_list_change",
        pb2xmpp_query_get_list_change_R),
    row(3, 13, "pb2xmpp_query_get_list_change_A", kA, "query", "get_list_change",
        pb2xmpp_query_get_list_change_A),
    row(3, 14, "pb2xmpp_query_batch_get_diff_msgs_R", kR, "query", "batch_get_diff_msgs",
        pb2xmpp_query_batch_get_diff_msgs_R),
    row(3, 15, "pb2xmpp_query_batch_get_diff_msgs_A", kA, "query", "batch_get_diff_msgs",
        pb2xmpp_query_batch_get_diff_msgs_A),
    row(3, 16, "pb2xmpp_query_get_op_list_R", kR, "query", "get_op_list", pb2xmpp_query_get_op_list_R),
    row(3, 17, "pb2xmpp_query_get_op_list_A", kA, "query", "get_op_list", pb2xmpp_query_get_op_list_A),
    row(4, 1, "pb2xmpp_friend_get_multi_friend_R", kR, "friend", "get_multi_friend",
        pb2xmpp_friend_get_multi_friend_R),
    row(4, 2, "pb2xmpp_friend_get_multi_friend_A", kA, "friend", "get_multi_friend",
        pb2xmpp_friend_get_multi_friend_A),
    row(4, 3, "pb2xmpp_friend_get_friend_R", kR, "friend", "get_friend", pb2xmpp_friend_get_friend_R),
    row(4, 4, "pb2xmpp_friend_get_friend_A", kA, "friend", "get_friend", pb2xmpp_friend_get_friend_A),
    row(4, 5, "pb2xmpp_friend_q_type_R", kR, "friend", "q_type", pb2xmpp_friend_q_type_R),
    row(4, 6, "pb2xmpp_friend_q_type_A", kA, "friend", "q_type", pb2xmpp_friend_q_type_A),
    row(5, 1, "pb2xmpp_group_get_list_R", kR, "group", "get_list", pb2xmpp_group_get_list_R),
    row(5, 2, "pb2xmpp_group_get_list_A", kA, "group", "get_list", pb2xmpp_group_get_list_A),
    row(5, 3, "pb2xmpp_group_get_R", kR, "group", "get", pb2xmpp_group_get_R),
    row(5, 4, "pb2xmpp_group_get_A", kA, "group", "get", pb2xmpp_group_get_A),
    row(5, 5, "pb2xmpp_group_get_msg_scheme_R", kR, "group", "get_msg_scheme",
        pb2xmpp_group_get_msg_scheme_R),
    row(5, 6, "pb2xmpp_group_get_msg_scheme_A", kA, "group", "get_msg_scheme",
        pb2xmpp_group_get_msg_scheme_A),
    row(6, 1, "pb2xmpp_contact_query_R", kR, "contact", "query", pb2xmpp_contact_query_R),
    row(6, 2, "pb2xmpp_contact_query_A", kA, "contact", "query", pb2xmpp_contact_query_A),
    row(6, 3, "pb2xmpp_contact_contact_N", kN, "contact", "notify", pb2xmpp_contact_contact_N),
    row(7, 1, "pb2xmpp_topic_delete_member_R", kR, "topic", "delete_member", pb2xmpp_topic_delete_member_R),
    row(7, 2, "pb2xmpp_topic_delete_member_A", kA, "topic", "delete_member", pb2xmpp_topic_delete_member_A),
    row(7, 3, "pb2xmpp_topic_delete_member_N", kN, "topic", "delete_member_notify",
        pb2xmpp_topic_delete_member_N),
    row(7, 4, "pb2xmpp_topic_create_R", kR, "topic", "create", pb2xmpp_topic_create_R),
    row(7, 5, "pb2xmpp_topic_create_A", kA, "topic", "create", pb2xmpp_topic_create_A),
    row(7, 6, "pb2xmpp_topic_get_R", kR, "topic", "get", pb2xmpp_topic_get_R),
    row(7, 7, "pb2xmpp_topic_get_A", kA, "topic", "get", pb2xmpp_topic_get_A),
    row(7, 8, "pb2xmpp_topic_set_info_R", kR, "topic", "set_info", pb2xmpp_topic_set_info_R),
    row(7, 9, "pb2xmpp_topic_set_info_A", kA, "topic", "set_info", pb2xmpp_topic_set_info_A),
    row(7, 10, "pb2xmpp_topic_set_info_notify_N", kN, "topic", "set_info_notify",
        pb2xmpp_topic_set_info_notify_N),
    row(7, 11, "pb2xmpp_topic_get_member_R", kR, "topic", "get_member", pb2xmpp_topic_get_member_R),
    row(7, 12, "pb2xmpp_topic_get_member_A", kA, "topic", "get_member", pb2xmpp_topic_get_member_A),
    row(7, 13, "pb2xmpp_topic_get_msg_scheme_R", kR, "topic", "get_msg_scheme",
        pb2xmpp_topic_get_msg_scheme_R),
    row(7, 14, "pb2xmpp_topic_get_msg_scheme_A", kA, "topic", "get_msg_scheme",
        pb2xmpp_topic_get_msg_scheme_A),
    row(7, 15, "pb2xmpp_topic_set_msg_scheme_R", kR, "topic", "set_msg_scheme",
        pb2xmpp_topic_set_msg_scheme_R),
    row(7, 16, "pb2xmpp_topic_set_msg_scheme_A", kA, "topic", "set_msg_scheme",
        pb2xmpp_topic_set_msg_scheme_A),
    row(7, 17, "pb2xmpp_topic_personal_notify_N", kN, "topic", "personal_notify",
        pb2xmpp_topic_personal_notify_N),
    row(7, 18, "pb2xmpp_topic_get_latest_topics_R", kR, "topic", "get_latest_topics",
        pb2xmpp_topic_get_latest_topics_R),
    row(7, 19, "pb2xmpp_topic_get_latest_topics_A", kA, "topic", "get_latest_topics",
        pb2xmpp_topic_get_latest_topics_A),
    row(7, 20, "pb2xmpp_topic_get_all_topic_ids_R", kR, "topic", "get_all_topic_ids",
        pb2xmpp_topic_get_all_topic_ids_R),
    row(7, 21, "pb2xmpp_topic_get_all_topic_ids_A", kA, "topic", "get_all_topic_ids",
        pb2xmpp_topic_get_all_topic_ids_A),
    row(7, 22, "pb2xmpp_topic_batch_get_R", kR, "topic", "batch_get", pb2xmpp_topic_batch_get_R),
    row(7, 23, "pb2xmpp_topic_batch_get_A", kA, "topic", "batch_get", pb2xmpp_topic_batch_get_A),
    row(7, 24, "pb2xmpp_topic_server_modify_info_N", kN, "topic", "server_modify_info_notify",
        pb2xmpp_topic_server_modify_info_N),
    row(7, 25, "pb2xmpp_topic_batch_get_members_R", kR, "topic", "batch_get_members",
        pb2xmpp_topic_batch_get_members_R),
    row(7, 26, "pb2xmpp_topic_batch_get_members_A", kA, "topic", "batch_get_members",
        pb2xmpp_topic_batch_get_members_A),
    row(7, 27, "pb2xmpp_topic_batch_get_msg_scheme_R", kR, "topic", "batch_get_msg_scheme",
        pb2xmpp_topic_batch_get_msg_scheme_R),
    row(7, 28, "pb2xmpp_topic_batch_get_msg_scheme_A", kA, "topic", "batch_get_msg_scheme",
        pb2xmpp_topic_batch_get_msg_scheme_A),
    row(8, 1, "pb2xmpp_config_get_dynamic_config_R", kR, "config", "get_dynamic_config",
        pb2xmpp_config_get_dynamic_config_R),
    row(8, 2, "pb2xmpp_config_get_dynamic_config_A", kA, "config", "get_dynamic_config",
        pb2xmpp_config_get_dynamic_config_A),
    row(9, 1, "pb2xmpp_msg_msg_read_ack_R", kR, "msg", "msg_read_ack", pb2xmpp_msg_msg_read_ack_R),
    row(9, 2, "pb2xmpp_msg_msg_read_ack_A", kA, "msg", "msg_read_ack", pb2xmpp_msg_msg_read_ack_A),
    row(9, 3, "pb2xmpp_msg_msg_read_ack_N", kN, "msg", "msg_read_ack_notify", pb2xmpp_msg_msg_read_ack_N),
    row(9, 4, "pb2xmpp_msg_msg_ack_notify_N", kN, "msg", "msg_ack_notify", pb2xmpp_msg_msg_ack_notify_N),
    row(9, 5, "pb2xmpp_msg_msg_request_R", kR, "msg", "msg_request", pb2xmpp_msg_msg_request_R),
    row(9, 6, "pb2xmpp_msg_msg_request_A", kA, "msg", "msg_request", pb2xmpp_msg_msg_request_A),
    row(9, 7, "pb2xmpp_msg_msg_sync_N", kN, "msg", "msg_sync", pb2xmpp_msg_msg_sync_N),
    row(9, 8, "pb2xmpp_msg_msg_N", kN, "msg", "msg_notify", pb2xmpp_msg_msg_N),
    row(9, 9, "pb2xmpp_msg_msg_cancel_R", kR, "msg", "msg_cancel", pb2xmpp_msg_msg_cancel_R),
    row(9, 10, "pb2xmpp_msg_msg_cancel_A", kA, "msg", "msg_cancel", pb2xmpp_msg_msg_cancel_A),
    row(9, 11, "pb2xmpp_msg_msg_cancel_N", kN, "msg", "msg_cancel_notify", pb2xmpp_msg_msg_cancel_N),
    row(10, 1, "pb2xmpp_cm_typ_R", kR, "cm", "typ", pb2xmpp_cm_typ_R),
    row(10, 2, "pb2xmpp_cm_typ_A", kA, "cm", "typ", pb2xmpp_cm_typ_A),
    row(11, 1, "pb2xmpp_conntest_tu_N", kN, "conntest", "TU", pb2xmpp_conntest_tu_N),
};

constexpr bool ascendingAndUnique() {
    for (std::size_t i = 1; i < kRows.size(); ++i) {
        if (kRows[i - 1].key >= kRows[i].key) return false;
    }
    return true;
}
static_assert(kRows.size() == 86, "one row per method of every family");
static_assert(ascendingAndUnique(), "rows ascend by key, each key once");

using Registrations = std::map<uint64_t, Pb2XmppHandler>;

Registrations& registrations() {
    static Registrations table;
    return table;
}

}  // namespace

std::span<const Pb2XmppRow> pb2xmpp_rows() {
    return kRows;
}

const Pb2XmppRow* find_pb2xmpp_row(uint64_t key) {
    const auto it = std::lower_bound(kRows.begin(), kRows.end(), key,
                                     [](const Pb2XmppRow& r, uint64_t k) { return r.key < k; });
    return it != kRows.end() && it->key == key ? &*it : nullptr;
}

Pb2XmppHandler get_pb2xmpp_handler(uint64_t key) {
    const Registrations& registered = registrations();
    if (!registered.empty()) {
        const auto it = registered.find(key);
        if (it != registered.end()) return it->second;
    }
    const Pb2XmppRow* r = find_pb2xmpp_row(key);
    return r ? r->handler : nullptr;
}

Pb2XmppHandler get_pb2xmpp_handler(const ZTIMProtocol& envelope) {
    return get_pb2xmpp_handler(
        pb2xmpp_handler_key(envelope_family_type(envelope), get_method_type(envelope)));
}

bool register_pb2xmpp_handler(uint64_t key, Pb2XmppHandler handler) {
    if (!handler) return false;
    return registrations().emplace(key, handler).second;
}

bool unregister_pb2xmpp_handler(uint64_t key) {
    return registrations().erase(key) != 0;
}

}  // namespace kocore
