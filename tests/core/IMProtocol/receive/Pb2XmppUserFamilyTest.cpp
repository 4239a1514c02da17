// Timestamp and user families: empty and absent bodies, enumeration lists
// turned into names and the -2 that drops a packet with an unnamed value, the
// set request's body that exists without an account, get_data entries, and
// the batch packets' binary bodies.
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "core/Pb2XmppFamilyFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kotest::familyEnvelope;

// A packet "<first words> 7" with `params` and a body of `type`.
std::string packet(const std::string& firstWords, const std::string& params, const std::string& body,
                   const std::string& type = "text") {
    return kotest::expectedPacket(firstWords + " 7", params, body, type);
}

struct UserFamilyCase {
    const char* label;
    ZTIMProtocol envelope;
    std::string packet;
};

TEST(Pb2XmppUserFamilyTest, Packets) {
    const std::vector<UserFamilyCase> cases = {
        {"a timestamp answer without timestamp: header only",
         familyEnvelope<FamilyTimestamp::UserAck>(ZTIMProtocol::TIMESTAMP, FamilyTimestamp::USER_ACK,
                                                  [](auto& m) { m.mutable_header()->set_code(200); }),
         packet("timestamp 1.0 A", "code:200\r\nmethod:user\r\n", "")},
        {"a timestamp with no field set is its empty element",
         familyEnvelope<FamilyTimestamp::UserAck>(ZTIMProtocol::TIMESTAMP, FamilyTimestamp::USER_ACK,
                                                  [](auto& m) { m.mutable_timestamp(); }),
         packet("timestamp 1.0 A", "method:user\r\n", "<timestamp />\n")},
        {"a timestamp request's uid",
         familyEnvelope<FamilyTimestamp::UserReq>(ZTIMProtocol::TIMESTAMP, FamilyTimestamp::USER_REQ,
                                                  [](auto& m) { m.mutable_header()->set_uid(4294967295u); }),
         packet("timestamp 1.0 R", "method:user\r\nuid:4294967295\r\n", "")},
        {"query fields 1 and 2 by name",
         familyEnvelope<FamilyUser::QueryReq>(ZTIMProtocol::USER, FamilyUser::QUERY_REQ,
                                              [](auto& m) {
                                                  m.mutable_query()->add_fields(FamilyUser::ZANTOID);
                                                  m.mutable_query()->add_fields(FamilyUser::NICKNAME);
                                              }),
         packet("user 1.0 R", "method:query\r\n", "<query fields=\"zantoid;nickname\" />\n")},
        {"an empty query is its empty element",
         familyEnvelope<FamilyUser::QueryReq>(ZTIMProtocol::USER, FamilyUser::QUERY_REQ,
                                              [](auto& m) { m.mutable_query(); }),
         packet("user 1.0 R", "method:query\r\n", "<query />\n")},
        {"no query: no body",
         familyEnvelope<FamilyUser::QueryReq>(ZTIMProtocol::USER, FamilyUser::QUERY_REQ,
                                              [](auto& m) { m.mutable_header()->set_uid(3); }),
         packet("user 1.0 R", "method:query\r\nuid:3\r\n", "")},
        {"a user without uid or account",
         familyEnvelope<FamilyUser::QueryAck>(ZTIMProtocol::USER, FamilyUser::QUERY_ACK,
                                              [](auto& m) { m.mutable_user(); }),
         packet("user 1.0 A", "method:query\r\n", "<user />\n")},
        {"a user with an account: three lines, attributes named after the record's fields",
         familyEnvelope<FamilyUser::QueryAck>(ZTIMProtocol::USER, FamilyUser::QUERY_ACK,
                                              [](auto& m) {
                                                  m.mutable_header()->set_code(200);
                                                  m.mutable_user()->set_uid(10001);
                                                  auto* account = m.mutable_user()->mutable_account();
                                                  account->set_zantoer_info(0);
                                                  account->set_account_type("staff");
                                                  account->set_nickname("Ann \"A\" <b>");
                                              }),
         packet("user 1.0 A", "code:200\r\nmethod:query\r\n",
                "<user uid=\"10001\">\n    <account nickname='Ann &quot;A&quot; &lt;b&gt;' "
                "account_type=\"staff\" zantoer_info=\"0\" />\n</user>\n")},
        {"a set request without user still has its element: 9 bytes",
         familyEnvelope<FamilyUser::SetReq>(ZTIMProtocol::USER, FamilyUser::SET_REQ),
         packet("user 1.0 R", "method:set\r\n", "<user />\n")},
        {"a set answer is its code",
         familyEnvelope<FamilyUser::SetAck>(ZTIMProtocol::USER, FamilyUser::SET_ACK,
                                            [](auto& m) { m.mutable_header()->set_code(0); }),
         packet("user 1.0 A", "code:0\r\nmethod:set\r\n", "")},
        {"get_data request: three header fields and dotted names",
         familyEnvelope<FamilyUser::GetDataReq>(ZTIMProtocol::USER, FamilyUser::GET_DATA_REQ,
                                                [](auto& m) {
                                                    m.mutable_header()->set_platform(2);
                                                    m.mutable_header()->set_subid(1);
                                                    m.mutable_data()->add_field(FamilyUser::ROAMING_TIME);
                                                }),
         packet("user 1.0 R", "method:get_data\r\nplatform:2\r\nsubid:1\r\n",
                "<data field=\"roaming.time\" />\n")},
        {"get_data answer without entries",
         familyEnvelope<FamilyUser::GetDataAck>(ZTIMProtocol::USER, FamilyUser::GET_DATA_ACK),
         packet("user 1.0 A", "method:get_data\r\n", "<data />\n")},
        {"an entry without name has its value and result",
         familyEnvelope<FamilyUser::GetDataAck>(ZTIMProtocol::USER, FamilyUser::GET_DATA_ACK,
                                                [](auto& m) {
                                                    auto* field = m.add_data();
                                                    field->set_result("0");
                                                    field->set_value("");
                                                }),
         packet("user 1.0 A", "method:get_data\r\n",
                "<data>\n    <field value=\"\" result=\"0\" />\n</data>\n")},
        {"an empty batch notice: header only",
         familyEnvelope<FamilyUser::BatchNotify>(ZTIMProtocol::USER, FamilyUser::BATCH_NOTIFY,
                                                 [](auto& m) { m.set_binary_data(""); }),
         packet("user 1.0 N", "method:batch_notify\r\n", "")},
        {"a batch request's bytes pass on unchanged, zero bytes included",
         familyEnvelope<FamilyUser::BatchReq>(ZTIMProtocol::USER, FamilyUser::BATCH_REQ,
                                              [](auto& m) {
                                                  m.mutable_header()->set_uid(8);
                                                  m.set_binary_data(std::string("\x03\0\0\0a\nb", 7));
                                              }),
         packet("user 1.0 R", "method:batch_request\r\nuid:8\r\n", std::string("\x03\0\0\0a\nb", 7),
                "binary")},
    };
    for (const UserFamilyCase& c : cases) {
        SCOPED_TRACE(c.label);
        const kotest::FamilyPacket out = kotest::convertFamily(c.envelope);
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.text, c.packet);
    }
}

TEST(Pb2XmppUserFamilyTest, AnUnnamedEnumerationValueDropsThePacket) {
    const std::vector<std::pair<const char*, ZTIMProtocol>> cases = {
        {"query fields holding 0", familyEnvelope<FamilyUser::QueryReq>(
                                       ZTIMProtocol::USER, FamilyUser::QUERY_REQ,
                                       [](auto& m) {
                                           m.mutable_query()->add_fields(FamilyUser::NICKNAME);
                                           m.mutable_query()->add_fields(FamilyUser::DEFAULT_FIELD_TYPE);
                                       })},
        {"get_data fields holding 0",
         familyEnvelope<FamilyUser::GetDataReq>(
             ZTIMProtocol::USER, FamilyUser::GET_DATA_REQ,
             [](auto& m) { m.mutable_data()->add_field(FamilyUser::DEFAULT_DATA_FIELD_TYPE); })},
        {"a get_data entry named 0", familyEnvelope<FamilyUser::GetDataAck>(
                                         ZTIMProtocol::USER, FamilyUser::GET_DATA_ACK,
                                         [](auto& m) {
                                             m.add_data()->set_name(FamilyUser::VOICE);
                                             m.add_data()->set_name(FamilyUser::DEFAULT_DATA_FIELD_TYPE);
                                         })},
    };
    for (const auto& [label, envelope] : cases) {
        SCOPED_TRACE(label);
        std::string text = "kept";
        int handlerResult = 0;
        EXPECT_EQ(kocore::convert_envelope(envelope, text, handlerResult), kocore::kPb2XmlHandlerFailed);
        EXPECT_EQ(handlerResult, kocore::kPb2XmppUnknownName);
        EXPECT_EQ(text, "kept");
    }
}

}  // namespace
