// The send path's handler table as a whole: every conversion key of the
// eleven families has its handler, which converts a minimal packet through
// the converter entry into an envelope of the key's family and method; and
// golden packets on disk convert, under the check flag, into exactly their
// expected envelopes.
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "support/TestEnvironment.h"
#include "transport/KoCoreConfig.h"

#include "core/Xmpp2PbFamilyTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kocore {
namespace {

// The conversion keys of each family, in the order of the family's method
// types: the k-th key sets method_type k. Index + 1 is the family type.
const std::vector<std::vector<std::string>>& familyKeys() {
    static const std::vector<std::vector<std::string>> keys = {
        {"timestamp_user_r", "timestamp_user_a"},
        {"user_query_r", "user_query_a", "user_set_r", "user_set_a", "user_get_data_r", "user_get_data_a",
         "user_batch_notify_n", "user_batch_request_r"},
        {"query_get_latest_contacts_r", "query_get_latest_contacts_a", "query_get_offline_msg_r",
         "query_get_offline_msg_a", "query_offline_msg_count_r", "query_offline_msg_count_a",
         "query_get_diff_msgs_r", "query_get_diff_msgs_a", "query_get_last_messages_r",
         "query_get_last_messages_a", "query_offline_msg_notify_n", "query_get_list_change_r",
         "query_get_list_change_a", "query_batch_get_diff_msgs_r", "query_batch_get_diff_msgs_a",
         "query_get_op_list_r", "query_get_op_list_a"},
        {"friend_get_multi_friend_r", "friend_get_multi_friend_a", "friend_get_friend_r",
         "friend_get_friend_a", "friend_q_type_r", "friend_q_type_a"},
        {"group_get_list_r", "group_get_list_a", "group_get_r", "group_get_a", "group_get_msg_scheme_r",
         "group_get_msg_scheme_a"},
        {"contact_query_r", "contact_query_a", "contact_notify_n"},
        {"topic_delete_member_r",
         "topic_delete_member_a",
         "topic_delete_member_notify_n",
         "topic_create_r",
         "topic_create_a",
         "topic_get_r",
         "topic_get_a",
         "topic_set_info_r",
         "topic_set_info_a",
         "topic_set_info_notify_n",
         "topic_get_member_r",
         "topic_get_member_a",
         "topic_get_msg_scheme_r",
         "topic_get_msg_scheme_a",
         "topic_set_msg_scheme_r",
         "topic_set_msg_scheme_a",
         "topic_personal_notify_n",
         "topic_get_latest_topics_r",
         "topic_get_latest_topics_a",
         "topic_get_all_topic_ids_r",
         "topic_get_all_topic_ids_a",
         "topic_batch_get_r",
         "topic_batch_get_a",
         "topic_server_modify_info_notify_n",
         "topic_batch_get_members_r",
         "topic_batch_get_members_a",
         "topic_batch_get_msg_scheme_r",
         "topic_batch_get_msg_scheme_a"},
        {"config_get_dynamic_config_r", "config_get_dynamic_config_a"},
        {"msg_msg_read_ack_r", "msg_msg_read_ack_a", "msg_msg_read_ack_notify_n", "msg_msg_ack_notify_n",
         "msg_msg_request_r", "msg_msg_request_a", "msg_msg_sync_n", "msg_msg_notify_n", "msg_msg_cancel_r",
         "msg_msg_cancel_a", "msg_msg_cancel_notify_n"},
        {"cm_typ_r", "cm_typ_a"},
        {"conntest_tu_n"},
    };
    return keys;
}

// Keys whose packets go as text because their family has no handlers in the
// table. Every family has its handlers now, so the set is empty; a family
// listed here must be without a handler for each of its keys.
const std::set<std::string>& textOnlyKeys() {
    static const std::set<std::string> keys = [] {
        std::set<std::string> pending;
        for (int family : std::initializer_list<int>{}) {
            for (const std::string& key : familyKeys()[static_cast<std::size_t>(family - 1)])
                pending.insert(key);
        }
        return pending;
    }();
    return keys;
}

// Header parameters a minimal packet of `key` needs to make a complete envelope.
std::string minimalParams(const std::string& key) {
    return key == "topic_delete_member_r" ? "uid:1\r\ntopic_id:2\r\n" : "";
}

// A packet of `key` with only its first line, "method" and `params`.
std::string minimalPacket(const std::string& key, const std::string& params) {
    const std::size_t first = key.find('_');
    const std::size_t last = key.rfind('_');
    std::string kind = key.substr(last + 1);
    std::transform(kind.begin(), kind.end(), kind.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return familytest::unsizedPacket(key.substr(0, first), kind, key.substr(first + 1, last - first - 1),
                                     params);
}

// The send path with the check flag switched on for every key.
class Xmpp2PbHandlerTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KoCoreConfig::instance()->load(R"({"debug": {"checkxml2pb": 1}})")); }
    void TearDown() override { ASSERT_TRUE(KoCoreConfig::instance()->load("{}")); }
};

TEST_F(Xmpp2PbHandlerTableTest, EveryKeyOfEveryFamilyConvertsAMinimalPacket) {
    std::size_t total = 0;
    for (std::size_t f = 0; f < familyKeys().size(); ++f) {
        const int familyType = static_cast<int>(f + 1);
        for (std::size_t m = 0; m < familyKeys()[f].size(); ++m) {
            const std::string& key = familyKeys()[f][m];
            SCOPED_TRACE(key);
            ++total;
            const bool textOnly = textOnlyKeys().count(key) != 0;
            ASSERT_EQ(get_xmpp2pb_handler(key) == nullptr, textOnly)
                << (textOnly ? "now has a handler" : "no handler");
            ZTIMProtocol envelope;
            const std::string packet = minimalPacket(key, minimalParams(key) + "retry_id:r\r\n");
            ASSERT_EQ(familytest::sendsAsEnvelope(packet, &envelope), !textOnly);
            if (textOnly) continue;

            EXPECT_EQ(envelope.family_type(), familyType);
            EXPECT_EQ(envelope.seq_id(), 7u);
            EXPECT_EQ(envelope.version(), "1.0");
            EXPECT_EQ(envelope.retry_id(), "r");
            // Exactly the family's field is present, holding the key's method.
            const google::protobuf::Reflection& reflection = *envelope.GetReflection();
            std::vector<const google::protobuf::FieldDescriptor*> present;
            reflection.ListFields(envelope, &present);
            const auto* familyField = ZTIMProtocol::descriptor()->FindFieldByNumber(familyType + 3);
            ASSERT_NE(familyField, nullptr);
            EXPECT_EQ(std::count(present.begin(), present.end(), familyField), 1);
            EXPECT_EQ(present.size(), 5u);  // family_type, seq_id, version, the family, retry_id
            const google::protobuf::Message& family = reflection.GetMessage(envelope, familyField);
            const auto* methodType = family.GetDescriptor()->FindFieldByName("method_type");
            EXPECT_EQ(family.GetReflection()->GetEnumValue(family, methodType), static_cast<int>(m + 1));
        }
    }
    EXPECT_EQ(total, 86u);
}

TEST_F(Xmpp2PbHandlerTableTest, UnknownParameterFailsEveryHandlerUnderTheCheckFlag) {
    for (const auto& keys : familyKeys()) {
        for (const std::string& key : keys) {
            if (textOnlyKeys().count(key)) continue;
            SCOPED_TRACE(key);
            ZTIMProtocol envelope;
            EXPECT_FALSE(familytest::sendsAsEnvelope(
                minimalPacket(key, minimalParams(key) + "x-unknown:1\r\n"), &envelope));
        }
    }
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(Xmpp2PbHandlerTableTest, GoldenPacketsConvertToTheirEnvelopes) {
    const std::filesystem::path dir =
        std::filesystem::path(kotest::sourcePath("tests/data")) / "xmpp2pb" / "golden";
    std::vector<std::filesystem::path> packets;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".packet") packets.push_back(entry.path());
    }
    std::sort(packets.begin(), packets.end());
    ASSERT_GE(packets.size(), 10u);
    for (const std::filesystem::path& packet : packets) {
        SCOPED_TRACE(packet.filename().string());
        ZTIMProtocol envelope;
        ASSERT_TRUE(familytest::sendsAsEnvelope(readFile(packet), &envelope));
        std::filesystem::path expected = packet;
        expected.replace_extension(".txtpb");
        familytest::expectMessage(envelope, readFile(expected));
    }
}

}  // namespace
}  // namespace kocore
