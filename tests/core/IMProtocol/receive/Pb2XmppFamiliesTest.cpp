// The receive path's handler table as a whole: every row has its handler;
// every handler of the friend, group, contact, topic, cm and conntest
// families turns a fully populated envelope, passed through the conversion
// entry, into its golden packet; a request packet that the send path
// converts to an envelope comes back from the receive path byte for byte;
// and envelopes pushed by the loopback server over the socket link arrive as
// those goldens. (The session that will carry such packets on to the
// application is not built yet; the receiver here stands where it will.)
#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "core/Pb2XmppChatMsgFixtures.h"
#include "core/Pb2XmppFamilyTestKit.h"
#include "core/Pb2XmppGoldens.h"
#include "core/PbPushLinkTestKit.h"
#include "support/TestEnvironment.h"

#include "ztim.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace kocore {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

int32_t familyOf(const Pb2XmppRow& row) {
    return static_cast<int32_t>(row.key >> 32);
}

int32_t methodOf(const Pb2XmppRow& row) {
    return static_cast<int32_t>(row.key & 0xFFFFFFFFu);
}

// The families whose rows this branch of the receive path fills.
bool isRecordFamily(int32_t family) {
    return (family >= 4 && family <= 7) || family == 10 || family == 11;
}

// An envelope of the row's family and method whose method message has every
// field set (the chat message request with its order keys, a contact query
// with asked-for fields, which the filler leaves out as enumerations).
ZTIMProtocol populatedEnvelope(const Pb2XmppRow& row) {
    if (row.key == pb2xmpp_handler_key(ZTIMProtocol::MSG, FamilyMsg::MSG_REQUEST_REQ))
        return kotest::populatedChatEnvelope(FamilyMsg::MSG_REQUEST_REQ, &FamilyMsg::mutable_msg_request_req);
    ZTIMProtocol envelope;
    envelope.set_family_type(static_cast<ZTIMProtocol::FamilyType>(familyOf(row)));
    envelope.set_seq_id(77);
    envelope.set_version("1.0");
    envelope.set_retry_id("rid-1");
    envelope.set_retry("1");
    const FieldDescriptor* familyField =
        envelope.GetDescriptor()->FindFieldByName(std::string("family_") + row.command);
    if (!familyField) return envelope;
    Message& family = *envelope.GetReflection()->MutableMessage(&envelope, familyField);
    const FieldDescriptor* methodType = family.GetDescriptor()->FindFieldByName("method_type");
    family.GetReflection()->SetEnumValue(&family, methodType, methodOf(row));
    // Each family message holds its method messages in method order after
    // the method type.
    const FieldDescriptor* source = family.GetDescriptor()->FindFieldByNumber(methodOf(row) + 1);
    if (!source) return envelope;
    Message& message = *family.GetReflection()->MutableMessage(&family, source);
    int counter = 0;
    kotest::populateMessage(message, counter);
    if (auto* query = dynamic_cast<FamilyContact::QueryReq*>(&message)) {
        query->mutable_query()->add_fields(FamilyContact::STATUS);
        query->mutable_query()->add_fields(FamilyContact::CORP_RELATION);
    }
    return envelope;
}

std::string firstLine(const Pb2XmppRow& row) {
    std::string kind;
    IMPacketHeader::formatType(row.kind, kind);
    return std::string(row.command) + " 1.0 " + kind + " 77\r\n";
}

bool convertIncoming(const ZTIMProtocol& envelope, std::string& text) {
    const std::string bytes = envelope.SerializeAsString();
    return ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()), text);
}

// The families of the other rows are filled elsewhere: until every row is
// built this test names what is missing, and it fails for a row of the
// families above at once.
TEST(Pb2XmppFamiliesTest, EveryRowOfTheTableHasItsHandler) {
    std::vector<std::string> missing;
    for (const Pb2XmppRow& row : pb2xmpp_rows()) {
        if (row.handler != pb2xmpp_not_implemented) continue;
        EXPECT_FALSE(isRecordFamily(familyOf(row))) << row.name;
        missing.push_back(row.name);
    }
    if (!missing.empty()) GTEST_SKIP() << missing.size() << " rows not built yet, first " << missing.front();
}

TEST(Pb2XmppFamiliesTest, PopulatedEnvelopesBecomeTheirGoldenPackets) {
    int checked = 0;
    for (const Pb2XmppRow& row : pb2xmpp_rows()) {
        if (!isRecordFamily(familyOf(row))) continue;
        SCOPED_TRACE(row.name);
        std::string text;
        ASSERT_TRUE(convertIncoming(populatedEnvelope(row), text));
        EXPECT_EQ(text.rfind(firstLine(row), 0), 0u);
        EXPECT_NE(text.find(std::string("\r\nmethod:") + row.method + "\r\n"), std::string::npos);
        const std::string golden = std::string("families/") + row.name + ".golden";
        if (std::getenv("KO_UPDATE_GOLDENS")) {
            std::ofstream(kotest::sourcePath("tests/data/pb2xmpp/") + golden, std::ios::binary) << text;
        }
        EXPECT_EQ(text, kotest::pb2xmppGolden(golden));
        ++checked;
    }
    EXPECT_EQ(checked, 46);
}

// A request packet goes out as an envelope and comes back as the same text.
// Every request row that both directions convert takes part; a row whose
// other direction is not built yet joins by itself once it is.
TEST(Pb2XmppFamiliesTest, RequestPacketsSurviveTheWayToAnEnvelopeAndBack) {
    std::set<std::string> covered;
    for (const Pb2XmppRow& row : pb2xmpp_rows()) {
        if (row.kind != IMPacketHeader::kTypeRequest || row.handler == pb2xmpp_not_implemented) continue;
        const Xmpp2PbHandler outgoing = get_xmpp2pb_handler(row.command, row.method, "r");
        if (!outgoing) continue;
        SCOPED_TRACE(row.name);
        const kotest::HandlerOutput original =
            kotest::convertFamily(populatedEnvelope(row), familyOf(row), methodOf(row));
        ASSERT_EQ(original.result, 0);

        ZTIMProtocol envelope;
        const int bodyLen = static_cast<int>(original.body.size());
        ASSERT_EQ(
            outgoing(original.header, bodyLen ? original.body.data() : nullptr, bodyLen, envelope, true), 0);
        std::string text;
        ASSERT_TRUE(convertIncoming(envelope, text));
        EXPECT_EQ(text, original.text);
        covered.insert(row.name);
    }
    // Both directions of these families' requests are built.
    for (const Pb2XmppRow& row : pb2xmpp_rows()) {
        if (row.kind == IMPacketHeader::kTypeRequest && isRecordFamily(familyOf(row))) {
            EXPECT_TRUE(covered.count(row.name)) << row.name;
        }
    }
    EXPECT_TRUE(covered.count("pb2xmpp_msg_msg_request_R"));
}

class Pb2XmppPushedFamiliesE2E : public kotest::PbPushLinkTest {};

TEST_F(Pb2XmppPushedFamiliesE2E, PushedEnvelopesOfEveryFamilyArriveAsTheirGoldens) {
    const uint64_t keys[] = {
        pb2xmpp_handler_key(ZTIMProtocol::FRIEND, FamilyFriend::GET_FRIEND_ACK),
        pb2xmpp_handler_key(ZTIMProtocol::GROUP, FamilyGroup::GET_ACK),
        pb2xmpp_handler_key(ZTIMProtocol::CONTACT, FamilyContact::QUERY_ACK),
        pb2xmpp_handler_key(ZTIMProtocol::TOPIC, FamilyTopic::DELETE_MEMBER_NOTIFY),
        pb2xmpp_handler_key(ZTIMProtocol::CM, FamilyCm::TYP_REQ),
    };
    std::size_t expected = 1;
    for (const uint64_t key : keys) {
        const Pb2XmppRow* row = find_pb2xmpp_row(key);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(row->name);
        ASSERT_EQ(pushEnvelope(populatedEnvelope(*row).SerializeAsString()), 1);
        EXPECT_EQ(receiver.events.waitFor(++expected),
                  "packet:" + kotest::pb2xmppGolden(std::string("families/") + row->name + ".golden"));
    }

    // Connection-test bytes with NUL bytes cross the link and the entry whole.
    ZTIMProtocol conntest;
    conntest.set_family_type(ZTIMProtocol::CONNTEST);
    conntest.set_seq_id(3);
    conntest.mutable_family_conntest()->set_method_type(FamilyConntest::TU_NOTIFY);
    const std::string bytes("\0a\0\xFF\r\n\0", 7);
    conntest.mutable_family_conntest()->mutable_tu_notify()->set_binary_data(bytes);
    ASSERT_EQ(pushEnvelope(conntest.SerializeAsString()), 1);
    EXPECT_EQ(receiver.events.waitFor(++expected),
              "packet:conntest  N 3\r\ncontent-length:7\r\ncontent-type:binary\r\nmethod:TU\r\n\r\n" + bytes);
    EXPECT_EQ(receiver.events.count(), expected);
}

}  // namespace
}  // namespace kocore
