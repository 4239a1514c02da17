// One fully populated packet per handler of the receipt, timestamp, user,
// query and config families, compared byte for byte with its golden in
// tests/data/pb2xmpp/<handler>.golden. Every field of the method message is
// set (see populateMessage); enumeration lists get named values, and the
// nested packets of recalls and latest messages hold one converted envelope
// and one text packet each. KO_UPDATE_GOLDENS=1 rewrites the files.
#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "core/Pb2XmppFamilyFixtures.h"
#include "core/Pb2XmppGoldens.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

using kocore::pb2xmpp_handler_key;

// The rows these families fill: family type and its method types.
const std::map<int, std::vector<int>> kFamilyMethods = {
    {ZTIMProtocol::TIMESTAMP, {1, 2}},
    {ZTIMProtocol::USER, {1, 2, 3, 4, 5, 6, 7, 8}},
    {ZTIMProtocol::QUERY, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    {ZTIMProtocol::CONFIG, {1, 2}},
    {ZTIMProtocol::MSG, {1, 2, 3, 4, 6, 9, 10, 11}},
};

const std::string kNestedText = "nested 1\nnested 2 with enough text to break its Base64 over two lines";

// What the counter cannot fill: enumeration values and nested packets.
void completeFixture(ZTIMProtocol& envelope) {
    const uint64_t key = pb2xmpp_handler_key(envelope.family_type(), kocore::get_method_type(envelope));
    if (key == pb2xmpp_handler_key(ZTIMProtocol::USER, FamilyUser::QUERY_REQ)) {
        auto* query = envelope.mutable_family_user()->mutable_query_req()->mutable_query();
        query->add_fields(FamilyUser::ZANTOID);
        query->add_fields(FamilyUser::ACCOUNT_TYPE);
    } else if (key == pb2xmpp_handler_key(ZTIMProtocol::USER, FamilyUser::GET_DATA_REQ)) {
        auto* data = envelope.mutable_family_user()->mutable_get_data_req()->mutable_data();
        data->add_field(FamilyUser::VOICE);
        data->add_field(FamilyUser::GROUP_ASSISTANT_SWITCHER);
    } else if (key == pb2xmpp_handler_key(ZTIMProtocol::USER, FamilyUser::GET_DATA_ACK)) {
        auto* ack = envelope.mutable_family_user()->mutable_get_data_ack();
        ack->mutable_data(0)->set_name(FamilyUser::ROAMING_SWITCHER);
        ack->mutable_data(1)->set_name(FamilyUser::MULTI_ONLINE_TIME);
    } else if (key == pb2xmpp_handler_key(ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_NOTIFY)) {
        auto* cancel = envelope.mutable_family_msg()->mutable_msg_cancel_notify()->mutable_msg_cancel(0);
        cancel->mutable_canceled_msg(0)->set_body(kotest::nestedNoticeBytes(kNestedText));
        cancel->mutable_canceled_msg(1)->set_body(std::string("query 1.0 N 3\r\n\r\n") + '\0');
    } else if (key == pb2xmpp_handler_key(ZTIMProtocol::QUERY, FamilyQuery::GET_LIST_CHANGE_ACK)) {
        auto* info = envelope.mutable_family_query()
                         ->mutable_get_list_change_ack()
                         ->mutable_result_set()
                         ->mutable_change_set(0);
        info->mutable_latest_msg(0)->set_body(kotest::nestedNoticeBytes(kNestedText));
        info->mutable_latest_msg(1)->set_body(std::string("msg 1.0 N 5\r\n\r\n") + '\0');
    } else if (key == pb2xmpp_handler_key(ZTIMProtocol::QUERY, FamilyQuery::BATCH_GET_DIFF_MSGS_ACK)) {
        auto* contact =
            envelope.mutable_family_query()->mutable_batch_get_diff_msgs_ack()->mutable_contact_set(0);
        contact->mutable_msgs(0)->set_body(std::string("line one\nline\ttwo\r\x01 & <end>\0!", 29));
    }
}

void checkGolden(const std::string& name, const std::string& text) {
    if (std::getenv("KO_UPDATE_GOLDENS"))
        std::ofstream(kotest::sourcePath("tests/data/pb2xmpp/") + name, std::ios::binary) << text;
    EXPECT_EQ(text, kotest::pb2xmppGolden(name)) << name;
}

TEST(Pb2XmppFamilyGoldensTest, FullyPopulatedPacketsMatchTheirGoldens) {
    int handlers = 0;
    for (const auto& [family, methods] : kFamilyMethods) {
        for (const int method : methods) {
            const kocore::Pb2XmppRow* row = kocore::find_pb2xmpp_row(pb2xmpp_handler_key(family, method));
            ASSERT_NE(row, nullptr);
            SCOPED_TRACE(row->name);
            ZTIMProtocol envelope = kotest::populatedFamilyEnvelope(family, method);
            completeFixture(envelope);
            const kotest::FamilyPacket packet = kotest::convertFamily(envelope);
            ASSERT_EQ(packet.result, 0);
            checkGolden(std::string(row->name) + ".golden", packet.text);
            ++handlers;
        }
    }
    EXPECT_EQ(handlers, 37);
}

}  // namespace
