// The contact family's text-to-envelope handlers, reached through the
// handler table: the query's ";" lists and field names, the answer's records
// with their staff detail, resources and items, the notice, and the element
// and header checks.
#include "IMProtocol/send/Xmpp2PbContactHandlers.h"

#include "core/Xmpp2PbFamilyTestKit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

using familytest::convert;
using familytest::expectMessage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string contactPacket(const std::string& kind, const std::string& method, const std::string& params = "",
                          const std::string& body = "") {
    return familytest::unsizedPacket("contact", kind, method, params, body);
}

std::string queryPacket(const std::string& body, const std::string& params = "") {
    return contactPacket("R", "query", params, body);
}

TEST(Xmpp2PbContactHandlersTest, ReaderTablesMatchTheSchema) {
    EXPECT_THAT(xmpp2pb_contact_reader_problems(), IsEmpty());
}

TEST(Xmpp2PbContactHandlersTest, FieldNameMapHoldsEveryFieldTypeByItsLowerCaseName) {
    const Xml2PbNameMap& names = xmpp2pb_contact_field_type_map();
    EXPECT_EQ(names.size(), 29u);
    const std::vector<std::pair<std::string, int>> samples = {
        {"status", 1},        {"zantoid", 2},       {"head", 5},           {"cli_ver", 18},
        {"zantoer_info", 21}, {"staff_detail", 22}, {"corp_relation", 29},
    };
    for (const auto& [name, value] : samples) {
        ASSERT_TRUE(names.count(name)) << name;
        EXPECT_EQ(names.find(name)->second, value) << name;
    }
    EXPECT_FALSE(names.count("default_field_type"));
    EXPECT_FALSE(names.count("STATUS"));
}

TEST(Xmpp2PbContactHandlersTest, QueryReadsItsListsAndFlags) {
    const auto r = convert(queryPacket(
        R"(<query fields="status;nickname;head" bind_device_id="dev" bind_key="k" is_phone="True" )"
        R"(phones="123;456" id="11;;22;" timestamp="5" staff_timestamp=";6" is_uname="1" zantoid="a;;b">)"
        R"(<item biz_type="card" timestamp="1;18446744073709551615"/><item/></query>)",
        "uid:4294967295\r\n"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(
        r.envelope.family_contact(),
        R"(method_type: QUERY_REQ query_req { header { uid: 4294967295 } query { )"
        R"(fields: STATUS fields: NICKNAME fields: HEAD bind_device_id: "dev" bind_key: "k" is_phone: true )"
        R"(phones: "123;456" id: 11 id: 22 timestamp: 5 staff_timestamp: 6 is_uname: false )"
        R"(zantoid: "a" zantoid: "b" item { biz_type: "card" timestamp: 1 timestamp: 18446744073709551615 } )"
        R"(item { } } })");

    // Flags: true exactly for "true" in any case.
    for (const auto& [text, value] : std::vector<std::pair<std::string, bool>>{
             {"true", true}, {"TRUE", true}, {"tRuE", true}, {"1", false}, {"yes", false}, {"", false}}) {
        SCOPED_TRACE(text);
        const auto flag = convert(queryPacket(R"(<query is_phone=")" + text + R"("/>)"));
        ASSERT_EQ(flag.rc, kXmpp2PbOk);
        ASSERT_TRUE(flag.envelope.family_contact().query_req().query().has_is_phone());
        EXPECT_EQ(flag.envelope.family_contact().query_req().query().is_phone(), value);
    }

    // An empty query is still created; without one nothing below the method.
    const auto empty = convert(queryPacket("<query/>"));
    ASSERT_EQ(empty.rc, kXmpp2PbOk);
    EXPECT_TRUE(empty.envelope.family_contact().query_req().has_query());
    const auto other = convert(queryPacket(R"(<queries a="1"/>)"));
    ASSERT_EQ(other.rc, kXmpp2PbOk);
    EXPECT_FALSE(other.envelope.family_contact().has_query_req());
}

TEST(Xmpp2PbContactHandlersTest, EveryPieceOfTheFieldListMustBeAKnownName) {
    struct Case {
        const char* fields;
        int rc;
    };
    const std::vector<Case> cases = {
        {"status;nickname;head", kXmpp2PbOk},
        {"status;", kXmpp2PbUnknownName},
        {"", kXmpp2PbUnknownName},
        {";status", kXmpp2PbUnknownName},
        {"Status", kXmpp2PbUnknownName},
        {"status,head", kXmpp2PbUnknownName},
        {"corp_relation", kXmpp2PbOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const std::string packet = queryPacket(R"(<query fields=")" + std::string(c.fields) + R"("/>)");
        EXPECT_EQ(convert(packet).rc, c.rc);
        EXPECT_EQ(convert(packet, false).rc, c.rc);  // whatever the check flag
    }
    // The unknown name stops the handler before any later attribute is read.
    const auto stopped = convert(queryPacket(R"(<query fields="status;x" bind_key="k"/>)"), false);
    EXPECT_EQ(stopped.rc, kXmpp2PbUnknownName);
    EXPECT_FALSE(stopped.envelope.family_contact().query_req().query().has_bind_key());
}

TEST(Xmpp2PbContactHandlersTest, QueryElementChecks) {
    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"a list attribute counts once", R"(<query id="11;;22;" timestamp="1;2;3"/>)", kXmpp2PbOk},
        {"unread query attribute", R"(<query id="1" uid="2"/>)", kXmpp2PbAttributeCheck},
        {"foreign child of a query", R"(<query><item/><field/></query>)", kXmpp2PbChildCheck},
        {"unread item attribute", R"(<query><item biz_id="1"/></query>)", kXmpp2PbAttributeCheck},
        {"item with a child", R"(<query><item><x/></item></query>)", kXmpp2PbChildCheck},
        {"comments and text", R"(<query id="1"><!-- c -->text<item/></query>)", kXmpp2PbOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(queryPacket(c.body)).rc, c.rc);
        EXPECT_EQ(convert(queryPacket(c.body), false).rc, kXmpp2PbOk);
    }
}

TEST(Xmpp2PbContactHandlersTest, AnswerRecordsReadAttributesAndChildrenInterleaved) {
    const std::string contact =
        R"(<contact imid="4294967295" req_phone="p" code="-1" zantoid="z" nickname="n" name="nm" )"
        R"(personal_comment="pc" sex="1" personal_desc="pd" birthday="b" zantoer_info="2" staff_timestamp="3" )"
        R"(head="h" email_fixed="4" email="e" friendly_level="5" info_open_level="6" camera="7" phone="ph" )"
        R"(vitality="v" music="m" cli_type="8" platform="9" cli_version="cv" status="online" psp_status="10" )"
        R"(friend_relation="11" show_name_type="12" show_name="sn" account_type="at" timestamp="13" )"
        R"(friendee_relation="14" corp_relation="15" is_ipad="16">)"
        R"(<resource platform="1" time="18446744073709551615" device="d" location="l" status="2" is_ipad="3"/>)"
        R"(<staff_detail email="se" name="sn" dept="dp" mobile="mo" seat="st" tel="tl" type="4"/>)"
        R"(<item biz_type="bt" biz_id="bi" biz_data="bd" timestamp="5"/><resource/></contact>)";
    const auto r = convert(contactPacket("A", "query", "code:0\r\nbind:1\r\n",
                                         "<contact_set>" + contact + "</contact_set><contact_set/>"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(
        r.envelope.family_contact().query_ack(),
        R"(header { code: 0 bind: 1 } contact_set { imid: 4294967295 req_phone: "p" code: -1 zantoid: "z" )"
        R"(nickname: "n" name: "nm" personal_comment: "pc" sex: 1 personal_desc: "pd" birthday: "b" zantoer_info: 2 )"
        R"(staff_detail { email: "se" name: "sn" dept: "dp" mobile: "mo" seat: "st" tel: "tl" type: 4 } )"
        R"(staff_timestamp: 3 head: "h" email_fixed: 4 email: "e" friendly_level: 5 info_open_level: 6 camera: 7 )"
        R"(phone: "ph" vitality: "v" music: "m" cli_type: 8 platform: 9 cli_version: "cv" status: "online" )"
        R"(psp_status: 10 friend_relation: 11 show_name_type: 12 show_name: "sn" account_type: "at" timestamp: 13 )"
        R"(resource { platform: 1 time: 18446744073709551615 device: "d" location: "l" status: 2 is_ipad: 3 } )"
        R"(resource { } friendee_relation: 14 corp_relation: 15 is_ipad: 16 )"
        R"(item { biz_type: "bt" biz_id: "bi" biz_data: "bd" timestamp: 5 } })");

    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"staff detail, two resources and an item",
         R"(<contact_set><contact><staff_detail/><resource/><resource/><item/></contact></contact_set>)",
         kXmpp2PbOk},
        {"second staff detail",
         R"(<contact_set><contact><staff_detail/><staff_detail/></contact></contact_set>)",
         kXmpp2PbChildCheck},
        {"foreign child of a contact", R"(<contact_set><contact><group/></contact></contact_set>)",
         kXmpp2PbChildCheck},
        {"unread contact attribute", R"(<contact_set><contact imid="1" wealth="2"/></contact_set>)",
         kXmpp2PbAttributeCheck},
        {"unread resource attribute", R"(<contact_set><contact><resource os="x"/></contact></contact_set>)",
         kXmpp2PbAttributeCheck},
        {"unread staff detail attribute",
         R"(<contact_set><contact><staff_detail id="1"/></contact></contact_set>)", kXmpp2PbAttributeCheck},
        {"foreign element in a list", R"(<contact_set><contact/><resource/></contact_set>)",
         kXmpp2PbChildCheck},
        {"attribute on a list", R"(<contact_set count="1"><contact/></contact_set>)", kXmpp2PbAttributeCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(contactPacket("A", "query", "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(contactPacket("A", "query", "", c.body), false).rc, kXmpp2PbOk);
    }

    // Without the check the first staff detail is the one read.
    const auto first = convert(
        contactPacket(
            "A", "query", "",
            R"(<contact_set><contact><staff_detail name="a"/><staff_detail name="b"/></contact></contact_set>)"),
        false);
    EXPECT_EQ(first.envelope.family_contact().query_ack().contact_set(0).staff_detail().name(), "a");
}

TEST(Xmpp2PbContactHandlersTest, NoticeReadsTheFirstContactWithItsResources) {
    const std::string contact =
        R"(<contact imid="1" status="away" platform="2" has_camera="3" music="m" psp_status="4" cli_type="5" )"
        R"(zantoer_info="6" personal_comment="pc" nickname="n" head="h" info_open_level="7" zantoid="z" name="nm" )"
        R"(email="e" friendly_level="8" vitality="v" psp_msg_count="9" personal_desc="pd" birthday="b" sex="10" )"
        R"(phone="p" visible="11" tmsg_policy="12" wealth="13" frequency_sort="14" custom_status="cs" )"
        R"(push_app_switch="15" is_ipad="16"><resource platform="1" time="2" device="d"/></contact>)";
    const auto r =
        convert(contactPacket("N", "notify", "retry_id:r\r\n", contact + R"(<contact imid="99" x="1"/>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    EXPECT_EQ(r.envelope.retry_id(), "r");
    expectMessage(
        r.envelope.family_contact(),
        R"(method_type: CONTACT_NOTIFY contact_notify { contact { imid: 1 status: "away" platform: 2 has_camera: 3 )"
        R"(music: "m" psp_status: 4 cli_type: 5 zantoer_info: 6 personal_comment: "pc" nickname: "n" head: "h" )"
        R"(info_open_level: 7 zantoid: "z" name: "nm" email: "e" friendly_level: 8 vitality: "v" psp_msg_count: 9 )"
        R"(personal_desc: "pd" birthday: "b" sex: 10 phone: "p" visible: 11 tmsg_policy: 12 wealth: 13 )"
        R"(resource { platform: 1 time: 2 device: "d" } frequency_sort: 14 custom_status: "cs" push_app_switch: 15 )"
        R"(is_ipad: 16 } })");
    EXPECT_FALSE(r.envelope.family_contact().contact_notify().has_header());

    // The notice's record has no items: one is an unconverted child.
    const std::string withItem = R"(<contact imid="1"><item biz_type="x"/></contact>)";
    EXPECT_EQ(convert(contactPacket("N", "notify", "", withItem)).rc, kXmpp2PbChildCheck);
    const auto unchecked = convert(contactPacket("N", "notify", "", withItem), false);
    ASSERT_EQ(unchecked.rc, kXmpp2PbOk);
    expectMessage(unchecked.envelope.family_contact().contact_notify(), "contact { imid: 1 }");

    // Header parameters other than the retry pair fail, after the body.
    const auto extra =
        convert(contactPacket("N", "notify", "uid:1\r\ncontent-type:text/xml\r\n", "<contact/>"));
    EXPECT_EQ(extra.rc, kXmpp2PbHeaderCheck);
    EXPECT_TRUE(extra.envelope.family_contact().contact_notify().has_contact());
    EXPECT_EQ(convert(contactPacket("N", "notify", "retry:1\r\ncontent-type:text/xml\r\n", "<contact/>")).rc,
              kXmpp2PbOk);
}

TEST(Xmpp2PbContactHandlersTest, BodiesOfEveryHandlerFailAlikeOnLengthAndSyntax) {
    for (const auto& [kind, method] :
         std::vector<std::pair<std::string, std::string>>{{"R", "query"}, {"A", "query"}, {"N", "notify"}}) {
        SCOPED_TRACE(method + " " + kind);
        const std::string packet = contactPacket(kind, method, "", "<contact_set>");
        EXPECT_EQ(convert(packet).rc, kXmpp2PbBadXml);
        EXPECT_EQ(convert(packet, false).rc, kXmpp2PbBadXml);
        EXPECT_EQ(convert(packet, false, -1).rc, kXmpp2PbNegativeLength);
        EXPECT_EQ(convert(packet, true, 0).rc, kXmpp2PbOk);
    }
}

}  // namespace
}  // namespace kocore
