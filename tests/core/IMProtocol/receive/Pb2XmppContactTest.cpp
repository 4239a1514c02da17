// The contact handlers of the receive path: the query's lists (field names,
// numbers, account ids) joined by ";", the refusal of a field without a name,
// the order of a contact record's attributes and children, and the notice.
#include "core/Pb2XmppFamilyTestKit.h"

#include <gtest/gtest.h>

namespace kocore {
namespace {

using kotest::convertFamily;
using Query = FamilyContact::QueryReq::Query;

ZTIMProtocol queryEnvelope(Query** query) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::CONTACT);
    envelope.set_seq_id(3);
    envelope.set_version("1.0");
    auto* req = envelope.mutable_family_contact()->mutable_query_req();
    req->mutable_header()->set_uid(100);
    *query = req->mutable_query();
    return envelope;
}

TEST(Pb2XmppContactTest, QueryJoinsItsListsBySemicolonsAndWritesNamesForFields) {
    Query* query = nullptr;
    ZTIMProtocol envelope = queryEnvelope(&query);
    query->add_fields(FamilyContact::STATUS);
    query->add_fields(FamilyContact::ZANTOID);
    query->add_fields(FamilyContact::STAFF_DETAIL);
    query->set_is_phone(false);
    query->add_id(7);
    query->add_id(9);
    query->add_timestamp(100);
    query->add_zantoid("a;b");
    query->add_zantoid("");
    query->add_zantoid("c");
    auto* item = query->add_item();
    item->set_biz_type("doc");
    item->add_timestamp(5000000000ull);
    item->add_timestamp(1);
    query->add_item();
    const auto out = convertFamily(envelope, 6, FamilyContact::QUERY_REQ);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.text,
              "contact 1.0 R 3\r\ncontent-length:179\r\ncontent-type:text\r\nmethod:query\r\nuid:100\r\n\r\n"
              "<query fields=\"status;zantoid;staff_detail\" is_phone=\"false\" id=\"7;9\" timestamp=\"100\" "
              "zantoid=\"a;b;;c\">\n"
              "    <item biz_type=\"doc\" timestamp=\"5000000000;1\" />\n"
              "    <item />\n"
              "</query>\n");
}

TEST(Pb2XmppContactTest, AFieldWithoutANameRefusesTheQuery) {
    // 0 is the schema's placeholder; 30 is past the schema, so parsing keeps
    // it aside as an unknown field: both stand for a field the client cannot
    // name. The value goes over the wire to show the parsed form is refused.
    for (const bool alone : {false, true}) {
        for (const int value : {0, 30}) {
            SCOPED_TRACE(std::to_string(value) + (alone ? " alone" : " after a name"));
            Query* query = nullptr;
            ZTIMProtocol sent = queryEnvelope(&query);
            if (!alone) query->add_fields(FamilyContact::NAME);
            query->mutable_unknown_fields()->AddVarint(1, value);
            query->set_bind_key("k");
            ZTIMProtocol received;
            ASSERT_TRUE(received.ParseFromString(sent.SerializeAsString()));
            const auto out = convertFamily(received, 6, FamilyContact::QUERY_REQ);
            EXPECT_EQ(out.result, kPb2XmppUnknownName);
            EXPECT_TRUE(out.body.empty());
        }
    }
}

TEST(Pb2XmppContactTest, QueryWithoutItsQueryWritesOnlyTheHeader) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::CONTACT);
    envelope.mutable_family_contact()->mutable_query_req()->mutable_header()->set_uid(1);
    envelope.set_retry("1");
    const auto out = convertFamily(envelope, 6, FamilyContact::QUERY_REQ);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.text, "contact  R 0\r\nmethod:query\r\nretry:1\r\nuid:1\r\n\r\n");
}

TEST(Pb2XmppContactTest, AnswerRecordsKeepAttributesInTheStartTagAndChildrenInFieldOrder) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::CONTACT);
    auto* ack = envelope.mutable_family_contact()->mutable_query_ack();
    ack->mutable_header()->set_code(200);
    ack->mutable_header()->set_bind(0);
    auto* contact = ack->add_contact_set();
    contact->set_imid(42);
    contact->set_code(-1);
    contact->set_is_ipad(1);
    contact->set_head("h.png");
    auto* resource = contact->add_resource();
    resource->set_platform(2);
    resource->set_time(5000000000ull);
    contact->add_resource()->set_device("pc");
    contact->mutable_staff_detail();
    auto* item = contact->add_item();
    item->set_biz_type("t");
    item->set_timestamp(7);
    ack->add_contact_set();
    const auto out = convertFamily(envelope, 6, FamilyContact::QUERY_ACK);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.param("code"), "200");
    EXPECT_EQ(out.param("bind"), "0");
    EXPECT_EQ(out.body,
              "<contact_set>\n"
              "    <contact imid=\"42\" code=\"-1\" head=\"h.png\" is_ipad=\"1\">\n"
              "        <staff_detail />\n"
              "        <resource platform=\"2\" time=\"5000000000\" />\n"
              "        <resource device=\"pc\" />\n"
              "        <item biz_type=\"t\" timestamp=\"7\" />\n"
              "    </contact>\n"
              "    <contact />\n"
              "</contact_set>\n");

    EXPECT_EQ(convertFamily(ZTIMProtocol(), 6, FamilyContact::QUERY_ACK).body, "<contact_set />\n");
}

TEST(Pb2XmppContactTest, NoticeWritesItsContactWhenPresent) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::CONTACT);
    envelope.set_seq_id(1);
    const auto empty = convertFamily(envelope, 6, FamilyContact::CONTACT_NOTIFY);
    ASSERT_EQ(empty.result, 0);
    EXPECT_EQ(empty.text, "contact  N 1\r\nmethod:notify\r\n\r\n");

    auto* contact = envelope.mutable_family_contact()->mutable_contact_notify()->mutable_contact();
    contact->set_frequency_sort(3);
    EXPECT_EQ(convertFamily(envelope, 6, FamilyContact::CONTACT_NOTIFY).body,
              "<contact frequency_sort=\"3\" />\n");

    contact->set_status("away");
    contact->add_resource()->set_status(1);
    contact->set_push_app_switch(0);
    EXPECT_EQ(convertFamily(envelope, 6, FamilyContact::CONTACT_NOTIFY).body,
              "<contact status=\"away\" frequency_sort=\"3\" push_app_switch=\"0\">\n"
              "    <resource status=\"1\" />\n"
              "</contact>\n");
}

}  // namespace
}  // namespace kocore
