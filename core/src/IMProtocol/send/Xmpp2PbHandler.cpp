// The conversion key -> handler table of the send path.
//
// One ordered map, created on first use. The families' handlers are listed in
// builtinHandlers(), in the order of each family's method types; a key without
// a handler leaves its packets on text. Lookups lower-case a copy of the key
// and take no lock: the map changes only through registration, which callers
// do before conversions run concurrently.
#include "IMProtocol/send/Xmpp2PbHandler.h"

#include "IMProtocol/send/Xmpp2PbConfigHandlers.h"
#include "IMProtocol/send/Xmpp2PbContactHandlers.h"
#include "IMProtocol/send/Xmpp2PbFriendGroupHandlers.h"
#include "IMProtocol/send/Xmpp2PbMsgHandlers.h"
#include "IMProtocol/send/Xmpp2PbQueryHandlers.h"
#include "IMProtocol/send/Xmpp2PbTopicHandlers.h"
#include "IMProtocol/send/Xmpp2PbUserHandlers.h"

#include <map>
#include <utility>

namespace kocore {
namespace {

using HandlerMap = std::map<std::string, Xmpp2PbHandler>;

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The families' handlers, added family by family as their converters land.
HandlerMap builtinHandlers() {
    return HandlerMap{
        // TIMESTAMP (1)
        {"timestamp_user_r", xmpp2pb_timestamp_user_R},
        {"timestamp_user_a", xmpp2pb_timestamp_user_A},
        // USER (2)
        {"user_query_r", xmpp2pb_user_query_R},
        {"user_query_a", xmpp2pb_user_query_A},
        {"user_set_r", xmpp2pb_user_set_R},
        {"user_set_a", xmpp2pb_user_set_A},
        {"user_get_data_r", xmpp2pb_user_get_data_R},
        {"user_get_data_a", xmpp2pb_user_get_data_A},
        {"user_batch_notify_n", xmpp2pb_user_batch_N},
        {"user_batch_request_r", xmpp2pb_user_batch_R},
        // QUERY (3)
        {"query_get_latest_contacts_r", xmpp2pb_query_get_latest_contacts_R},
        {"query_get_latest_contacts_a", xmpp2pb_query_get_latest_contacts_A},
        {"query_get_offline_msg_r", xmpp2pb_query_get_offline_msg_R},
        {"query_get_offline_msg_a", xmpp2pb_query_get_offline_msg_A},
        {"query_offline_msg_count_r", xmpp2pb_query_offline_msg_count_R},
        {"query_offline_msg_count_a", xmpp2pb_query_offline_msg_count_A},
        {"query_get_diff_msgs_r", xmpp2pb_query_get_diff_msgs_R},
        {"query_get_diff_msgs_a", xmpp2pb_query_get_diff_msgs_A},
        {"query_get_last_messages_r", xmpp2pb_query_get_last_messages_R},
        {"query_get_last_messages_a", xmpp2pb_query_get_last_messages_A},
        {"query_offline_msg_notify_n", xmpp2pb_query_offline_msg_N},
        {"query_get_list_change_r", xmpp2pb_query_get_list_change_R},
        {"query_get_list_change_a", xmpp2pb_query_get_list_change_A},
        {"query_batch_get_diff_msgs_r", xmpp2pb_query_batch_get_diff_msgs_R},
        {"query_batch_get_diff_msgs_a", xmpp2pb_query_batch_get_diff_msgs_A},
        {"query_get_op_list_r", xmpp2pb_query_get_op_list_R},
        {"query_get_op_list_a", xmpp2pb_query_get_op_list_A},
        // FRIEND (4)
        {"friend_get_multi_friend_r", xmpp2pb_friend_get_multi_friend_R},
        {"friend_get_multi_friend_a", xmpp2pb_friend_get_multi_friend_A},
        {"friend_get_friend_r", xmpp2pb_friend_get_friend_R},
        {"friend_get_friend_a", xmpp2pb_friend_get_friend_A},
        {"friend_q_type_r", xmpp2pb_friend_q_type_R},
        {"friend_q_type_a", xmpp2pb_friend_q_type_A},
        // GROUP (5)
        {"group_get_list_r", xmpp2pb_group_get_list_R},
        {"group_get_list_a", xmpp2pb_group_get_list_A},
        {"group_get_r", xmpp2pb_group_get_R},
        {"group_get_a", xmpp2pb_group_get_A},
        {"group_get_msg_scheme_r", xmpp2pb_group_get_msg_scheme_R},
        {"group_get_msg_scheme_a", xmpp2pb_group_get_msg_scheme_A},
        // CONTACT (6)
        {"contact_query_r", xmpp2pb_contact_query_R},
        {"contact_query_a", xmpp2pb_contact_query_A},
        {"contact_notify_n", xmpp2pb_contact_contact_N},
        // TOPIC (7)
        {"topic_delete_member_r", xmpp2pb_topic_delete_member_R},
        {"topic_delete_member_a", xmpp2pb_topic_delete_member_A},
        {"topic_delete_member_notify_n", xmpp2pb_topic_delete_member_N},
        {"topic_create_r", xmpp2pb_topic_create_R},
        {"topic_create_a", xmpp2pb_topic_create_A},
        {"topic_get_r", xmpp2pb_topic_get_R},
        {"topic_get_a", xmpp2pb_topic_get_A},
        {"topic_set_info_r", xmpp2pb_topic_set_info_R},
        {"topic_set_info_a", xmpp2pb_topic_set_info_A},
        {"topic_set_info_notify_n", xmpp2pb_topic_set_info_notify_N},
        {"topic_get_member_r", xmpp2pb_topic_get_member_R},
        {"topic_get_member_a", xmpp2pb_topic_get_member_A},
        {"topic_get_msg_scheme_r", xmpp2pb_topic_get_msg_scheme_R},
        {"topic_get_msg_scheme_a", xmpp2pb_topic_get_msg_scheme_A},
        {"topic_set_msg_scheme_r", xmpp2pb_topic_set_msg_scheme_R},
        {"topic_set_msg_scheme_a", xmpp2pb_topic_set_msg_scheme_A},
        {"topic_personal_notify_n", xmpp2pb_topic_personal_notify_N},
        {"topic_get_latest_topics_r", xmpp2pb_topic_get_latest_topics_R},
        {"topic_get_latest_topics_a", xmpp2pb_topic_get_latest_topics_A},
        {"topic_get_all_topic_ids_r", xmpp2pb_topic_get_all_topic_ids_R},
        {"topic_get_all_topic_ids_a", xmpp2pb_topic_get_all_topic_ids_A},
        {"topic_batch_get_r", xmpp2pb_topic_batch_get_R},
        {"topic_batch_get_a", xmpp2pb_topic_batch_get_A},
        {"topic_server_modify_info_notify_n", xmpp2pb_topic_server_modify_info_N},
        {"topic_batch_get_members_r", xmpp2pb_topic_batch_get_members_R},
        {"topic_batch_get_members_a", xmpp2pb_topic_batch_get_members_A},
        {"topic_batch_get_msg_scheme_r", xmpp2pb_topic_batch_get_msg_scheme_R},
        {"topic_batch_get_msg_scheme_a", xmpp2pb_topic_batch_get_msg_scheme_A},
        // CONFIG (8)
        {"config_get_dynamic_config_r", xmpp2pb_config_get_dynamic_config_R},
        {"config_get_dynamic_config_a", xmpp2pb_config_get_dynamic_config_A},
        // MSG (9)
        {"msg_msg_read_ack_r", xmpp2pb_msg_msg_read_ack_R},
        {"msg_msg_read_ack_a", xmpp2pb_msg_msg_read_ack_A},
        {"msg_msg_read_ack_notify_n", xmpp2pb_msg_msg_read_ack_N},
        {"msg_msg_ack_notify_n", xmpp2pb_msg_msg_ack_notify_N},
        {"msg_msg_request_r", xmpp2pb_msg_msg_request_R},
        {"msg_msg_request_a", xmpp2pb_msg_msg_request_A},
        {"msg_msg_sync_n", xmpp2pb_msg_msg_sync_N},
        {"msg_msg_notify_n", xmpp2pb_msg_msg_N},
        {"msg_msg_cancel_r", xmpp2pb_msg_msg_cancel_R},
        {"msg_msg_cancel_a", xmpp2pb_msg_msg_cancel_A},
        {"msg_msg_cancel_notify_n", xmpp2pb_msg_msg_cancel_N},
        // CM (10)
        {"cm_typ_r", xmpp2pb_cm_typ_R},
        {"cm_typ_a", xmpp2pb_cm_typ_A},
        // CONNTEST (11)
        {"conntest_tu_n", xmpp2pb_conntest_tu_N},
    };
}

HandlerMap& xmpp_to_pb_handler_map() {
    static HandlerMap table = builtinHandlers();
    return table;
}

}  // namespace

Xmpp2PbHandler get_xmpp2pb_handler(const std::string& key) {
    const HandlerMap& table = xmpp_to_pb_handler_map();
    const auto it = table.find(lowerAscii(key));
    return it == table.end() ? nullptr : it->second;
}

Xmpp2PbHandler get_xmpp2pb_handler(const std::string& command, const std::string& method,
                                   const std::string& kind) {
    std::string key;
    key.reserve(command.size() + method.size() + kind.size() + 2);
    key.append(command).append(1, '_').append(method).append(1, '_').append(kind);
    return get_xmpp2pb_handler(key);
}

bool register_xmpp2pb_handler(const std::string& key, Xmpp2PbHandler handler) {
    if (key.empty() || !handler) return false;
    return xmpp_to_pb_handler_map().emplace(lowerAscii(key), handler).second;
}

bool unregister_xmpp2pb_handler(const std::string& key) {
    return xmpp_to_pb_handler_map().erase(lowerAscii(key)) != 0;
}

}  // namespace kocore
