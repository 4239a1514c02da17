// The topic family's text-to-envelope handlers, reached through the handler
// table: the required fields of the delete-member request and what the send
// path and the nested entry make of an incomplete envelope; the single-element
// and list rules over every handler that uses them; the delete-member notice,
// the create and set-information requests with their own steps; comma lists.
#include "IMProtocol/send/Xmpp2PbTopicHandlers.h"

#include "IMProtocol/send/Xml2Pb.h"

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

std::string topicPacket(const std::string& kind, const std::string& method, const std::string& params = "",
                        const std::string& body = "") {
    return familytest::unsizedPacket("topic", kind, method, params, body);
}

// A packet as the nested entry reads it: the body's length in "content-length".
std::string nestedTopicPacket(const std::string& kind, const std::string& method, const std::string& params,
                              const std::string& body) {
    return topicPacket(kind, method, params + "content-length:" + std::to_string(body.size()) + "\r\n", body);
}

const FamilyTopic& topic(const familytest::Converted& r) {
    return r.envelope.family_topic();
}

TEST(Xmpp2PbTopicHandlersTest, ReaderTableMatchesTheSchema) {
    EXPECT_THAT(xmpp2pb_topic_reader_problems(), IsEmpty());
}

TEST(Xmpp2PbTopicHandlersTest, DeleteMemberRequestWithoutARequiredFieldGoesAsText) {
    const std::string members = R"(<delete_member><member imid="3"/></delete_member>)";
    struct Case {
        const char* label;
        std::string params;
        std::string body;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"everything", "uid:1\r\ntopic_id:4294967296\r\ntopic_name:t\r\n", members, true},
        {"no header at all", "", members, true},
        {"no header and no body", "", "", true},
        {"no uid", "topic_id:2\r\n", members, false},
        {"no topic_id", "uid:1\r\n", members, false},
        {"only the optional name", "topic_name:t\r\n", "", false},
        {"a member without imid", "uid:1\r\ntopic_id:2\r\n",
         R"(<delete_member><member imid="3"/><member/></delete_member>)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The handler does not test required fields: it converts either way.
        const auto r = convert(topicPacket("R", "delete_member", c.params, c.body));
        ASSERT_EQ(r.rc, kXmpp2PbOk);
        EXPECT_EQ(r.envelope.IsInitialized(), c.complete);
        // The send path refuses to serialize an incomplete envelope and sends text.
        ZTIMProtocol sent;
        EXPECT_EQ(familytest::sendsAsEnvelope(topicPacket("R", "delete_member", c.params, c.body), &sent),
                  c.complete);
        if (c.complete) {
            EXPECT_EQ(sent.SerializeAsString(), r.envelope.SerializeAsString());
        }
        // The nested entry reports the refusal as -5, and a text flag follows.
        const std::string nested = nestedTopicPacket("R", "delete_member", c.params, c.body);
        std::string out = "kept";
        EXPECT_EQ(xml2pb(nested.data(), static_cast<int>(nested.size()), out, true), c.complete ? 0 : -5);
        if (!c.complete) {
            EXPECT_EQ(out, "kept");
            EXPECT_EQ(protocol_to_bytes(nested), nested + '\x00');
        }
    }
}

TEST(Xmpp2PbTopicHandlersTest, HeadersReadTopicIdsAsSixtyFourBitAndUserIdsAsThirtyTwo) {
    struct Case {
        const char* kind;
        const char* method;
        const char* params;
        const char* header;
    };
    const std::vector<Case> cases = {
        {"R", "delete_member", "uid:4294967296\r\ntopic_id:4294967296\r\ntopic_name:n\r\n",
         R"(uid: 4294967295 topic_id: 4294967296 topic_name: "n")"},
        {"N", "delete_member_notify", "s_basemsgid:18446744073709551615\r\n",
         "s_basemsgid: 18446744073709551615"},
        {"R", "create", "uid:1\r\nv_url:u\r\nv_time:4294967296\r\nv_period:p\r\nv_code:c\r\ntype:2\r\n",
         R"(uid: 1 v_url: "u" v_time: 4294967296 v_period: "p" v_code: "c" type: 2)"},
        {"A", "create", "code:0\r\ntopic_id:4294967296\r\ntopic_name:n\r\ntype:1\r\n",
         R"(code: 0 topic_id: 4294967296 topic_name: "n" type: 1)"},
        {"R", "get", "uid:1\r\ntopic_id:2\r\ntimestamp:3\r\n", "uid: 1 topic_id: 2 timestamp: 3"},
        {"R", "set_info", "uid:1\r\ntopic_id:2\r\nerror_msg:e\r\nerror_msg_en:en\r\n",
         R"(uid: 1 topic_id: 2 error_msg: "e" error_msg_en: "en")"},
        {"N", "set_info_notify", "s_basemsgid:1\r\ntype:2\r\n", "s_basemsgid: 1 type: 2"},
        {"R", "get_member", "uid:1\r\ntopic_id:2\r\nstart_idx:3\r\npage_size:4\r\ntimestamp:5\r\n",
         "uid: 1 topic_id: 2 start_idx: 3 page_size: 4 timestamp: 5"},
        {"A", "get_member", "code:1\r\ntimestamp:2\r\ntopic_id:4294967296\r\n",
         "code: 1 timestamp: 2 topic_id: 4294967296"},
        {"N", "personal_notify", "s_basemsgid:1\r\ntopic_id:2\r\nimid:3\r\n",
         "s_basemsgid: 1 topic_id: 2 imid: 3"},
        {"R", "get_latest_topics", "start_time:4294967296\r\nend_time:5\r\ncount:6\r\nuid:7\r\n",
         "start_time: 4294967296 end_time: 5 count: 6 uid: 7"},
        {"R", "get_all_topic_ids", "timestamp:1\r\nuid:2\r\n", "timestamp: 1 uid: 2"},
        {"A", "get_all_topic_ids", "code:1\r\ntimestamp:2\r\n", "code: 1 timestamp: 2"},
        {"N", "server_modify_info_notify", "s_basemsgid:9\r\n", "s_basemsgid: 9"},
        {"R", "batch_get", "topic_ids:1\r\ntimestamp:2\r\nuid:3\r\nneed_corp_info:4\r\n",
         "topic_ids: 1 timestamp: 2 uid: 3 need_corp_info: 4"},
        {"R", "batch_get_members", "topic_ids:1\r\ntimestamp:2\r\nneed_members:3\r\nuid:4\r\n",
         "topic_ids: 1 timestamp: 2 need_members: 3 uid: 4"},
        {"R", "batch_get_msg_scheme", "topic_ids:1\r\nuid:2\r\n", "topic_ids: 1 uid: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.kind);
        const auto r = convert(topicPacket(c.kind, c.method, c.params));
        ASSERT_EQ(r.rc, kXmpp2PbOk);
        const google::protobuf::Message& family = topic(r);
        const auto* method = family.GetDescriptor()->FindFieldByNumber(topic(r).method_type() + 1);
        ASSERT_NE(method, nullptr);
        const google::protobuf::Message& message = family.GetReflection()->GetMessage(family, method);
        const auto* header = message.GetDescriptor()->FindFieldByName("header");
        expectMessage(message.GetReflection()->GetMessage(message, header), c.header);
    }
}

struct TopicBodyCase {
    const char* kind;
    const char* method;
    const char* element;  // the single element, or the list element
    const char* item;     // the list's item element; null for a single element
    const char* field;    // the method message's field it fills
    const char* attributes;
    const char* expected;  // text form of the record (or message) the attributes fill
};

// Every handler whose body is one element read by the single-element rule.
const std::vector<TopicBodyCase>& singleElementCases() {
    static const std::vector<TopicBodyCase> cases = {
        {"A", "get", "topic", nullptr, "topic",
         R"(topic_id="4294967296" inner_group="1" name="n" owner="2" head="h" is_auto_name="3" create_time="4" inner_topic="5")",
         R"(topic_id: 4294967296 inner_group: 1 name: "n" owner: 2 head: "h" is_auto_name: 3 create_time: 4 inner_topic: 5)"},
        {"N", "set_info_notify", "topic", nullptr, "topic",
         R"(set_name="s" name="n" set_lid="l" set_uid="1" topic_id="2" is_auto_name="3" water_mark="4" inner_topic="5")",
         R"(set_name: "s" name: "n" set_lid: "l" set_uid: 1 topic_id: 2 is_auto_name: 3 water_mark: 4 inner_topic: 5)"},
        {"A", "get_msg_scheme", "msg_scheme", nullptr, "msg_scheme", R"(topic_id="4294967296" scheme="2")",
         "topic_id: 4294967296 scheme: 2"},
        {"R", "set_msg_scheme", "msg_scheme", nullptr, "msg_scheme", R"(scheme="2")", "scheme: 2"},
        {"N", "personal_notify", "topic", nullptr, "topic", R"(scheme="3")", "scheme: 3"},
        {"A", "get_all_topic_ids", "get_topic_ids", nullptr, "get_topic_ids", R"(topic_ids="5,4294967296,5")",
         "topic_ids: 5 topic_ids: 4294967296 topic_ids: 5"},
        {"N", "server_modify_info_notify", "topic", nullptr, "topic", R"(topic_id="1" head="h" name="n")",
         R"(topic_id: 1 head: "h" name: "n")"},
    };
    return cases;
}

// Every handler whose body is read by the list rule.
const std::vector<TopicBodyCase>& listCases() {
    static const std::vector<TopicBodyCase> cases = {
        {"R", "delete_member", "delete_member", "member", "delete_member", R"(imid="4294967295")",
         "imid: 4294967295"},
        {"A", "create", "member_set", "member", "member_set", R"(imid="1")", "imid: 1"},
        {"A", "get_member", "member_set", "member", "member_set", R"(imid="1")", "imid: 1"},
        {"A", "get_latest_topics", "topic_list", "topic", "topic_list",
         R"(topic_id="1" head="h" name="n" owner="2" last_active_time="4294967296" is_auto_name="3" create_time="4")",
         R"(topic_id: 1 head: "h" name: "n" owner: 2 last_active_time: 4294967296 is_auto_name: 3 create_time: 4)"},
        {"A", "batch_get", "topic_set", "topic", "topic_set",
         R"(topic_id="1" head="h" name="n" timestamp="2" owner="3" is_auto_name="4" inner_topic="5")",
         R"(topic_id: 1 head: "h" name: "n" timestamp: 2 owner: 3 is_auto_name: 4 inner_topic: 5)"},
        {"A", "batch_get_members", "topic_members", "topic", "topic_members",
         R"(topic_id="1" count="5" timestamp="2" members=",7,,8")",
         "topic_id: 1 count: 5 timestamp: 2 members: 7 members: 8"},
        {"A", "batch_get_msg_scheme", "msg_schemes", "topic", "msg_schemes", R"(id="4294967296" scheme="1")",
         "id: 4294967296 scheme: 1"},
    };
    return cases;
}

// The message that `field` of the converted method message holds (its
// `index`-th entry when repeated).
const google::protobuf::Message* bodyMessage(const familytest::Converted& r, const char* field,
                                             int index = 0) {
    const google::protobuf::Message& family = topic(r);
    const auto* methodField = family.GetDescriptor()->FindFieldByNumber(topic(r).method_type() + 1);
    if (!methodField || !family.GetReflection()->HasField(family, methodField)) return nullptr;
    const google::protobuf::Message& method = family.GetReflection()->GetMessage(family, methodField);
    const auto* f = method.GetDescriptor()->FindFieldByName(field);
    if (!f) return nullptr;
    const google::protobuf::Reflection& reflection = *method.GetReflection();
    if (f->is_repeated()) {
        return index < reflection.FieldSize(method, f) ? &reflection.GetRepeatedMessage(method, f, index)
                                                       : nullptr;
    }
    return reflection.HasField(method, f) ? &reflection.GetMessage(method, f) : nullptr;
}

TEST(Xmpp2PbTopicHandlersTest, SingleElementRuleReadsOnlyTheFirstElementOfItsName) {
    for (const TopicBodyCase& c : singleElementCases()) {
        SCOPED_TRACE(std::string(c.method) + " " + c.kind);
        const std::string element = std::string("<") + c.element + " " + c.attributes + "/>";
        const std::string second = std::string("<") + c.element + R"( unknown="1"><x/></)" + c.element + ">";
        const auto r = convert(topicPacket(c.kind, c.method, "", "<other a=\"1\"/>" + element + second));
        ASSERT_EQ(r.rc, kXmpp2PbOk);
        const google::protobuf::Message* message = bodyMessage(r, c.field);
        ASSERT_NE(message, nullptr);
        expectMessage(*message, c.expected);

        // An empty element still creates its message; no element creates nothing.
        const auto empty = convert(topicPacket(c.kind, c.method, "", std::string("<") + c.element + "/>"));
        ASSERT_EQ(empty.rc, kXmpp2PbOk);
        ASSERT_NE(bodyMessage(empty, c.field), nullptr);
        EXPECT_EQ(bodyMessage(empty, c.field)->ByteSizeLong(), 0u);
        const auto none = convert(topicPacket(c.kind, c.method, "", "<other/>"));
        ASSERT_EQ(none.rc, kXmpp2PbOk);
        EXPECT_EQ(bodyMessage(none, c.field), nullptr);

        const std::string unread = std::string("<") + c.element + " " + c.attributes + R"( extra="1"/>)";
        EXPECT_EQ(convert(topicPacket(c.kind, c.method, "", unread)).rc, kXmpp2PbAttributeCheck);
        EXPECT_EQ(convert(topicPacket(c.kind, c.method, "", unread), false).rc, kXmpp2PbOk);
        const std::string child = std::string("<") + c.element + "><x/></" + c.element + ">";
        EXPECT_EQ(convert(topicPacket(c.kind, c.method, "", child)).rc, kXmpp2PbChildCheck);
    }
}

TEST(Xmpp2PbTopicHandlersTest, ListRuleAppendsEveryItemOfEveryListInDocumentOrder) {
    for (const TopicBodyCase& c : listCases()) {
        SCOPED_TRACE(std::string(c.method) + " " + c.kind);
        const std::string open = std::string("<") + c.element + ">";
        const std::string close = std::string("</") + c.element + ">";
        const std::string full = std::string("<") + c.item + " " + c.attributes + "/>";
        const std::string bare = std::string("<") + c.item + "/>";
        // Two lists of two items: four records in document order.
        const auto r = convert(topicPacket(
            c.kind, c.method, "", open + full + bare + close + "<other/>" + open + bare + full + close));
        ASSERT_EQ(r.rc, kXmpp2PbOk);
        for (int i : {0, 3}) {
            ASSERT_NE(bodyMessage(r, c.field, i), nullptr) << i;
            expectMessage(*bodyMessage(r, c.field, i), c.expected);
        }
        for (int i : {1, 2}) {
            ASSERT_NE(bodyMessage(r, c.field, i), nullptr) << i;
            EXPECT_EQ(bodyMessage(r, c.field, i)->ByteSizeLong(), 0u) << i;
        }
        EXPECT_EQ(bodyMessage(r, c.field, 4), nullptr);

        const auto empty = convert(topicPacket(c.kind, c.method, "", open + close));
        ASSERT_EQ(empty.rc, kXmpp2PbOk);
        EXPECT_EQ(topic(empty).ByteSizeLong(), 2u) << "only the method type";

        struct Check {
            const char* label;
            std::string body;
            int rc;
        };
        const std::vector<Check> checks = {
            {"unread item attribute", open + std::string("<") + c.item + R"( extra="1"/>)" + close,
             kXmpp2PbAttributeCheck},
            {"item with a child", open + std::string("<") + c.item + "><x/></" + c.item + ">" + close,
             kXmpp2PbChildCheck},
            {"foreign element in a list", open + bare + "<x/>" + close, kXmpp2PbChildCheck},
            {"attribute on a list", std::string("<") + c.element + R"( n="1">)" + bare + close,
             kXmpp2PbAttributeCheck},
        };
        for (const Check& check : checks) {
            SCOPED_TRACE(check.label);
            EXPECT_EQ(convert(topicPacket(c.kind, c.method, "", check.body)).rc, check.rc);
            EXPECT_EQ(convert(topicPacket(c.kind, c.method, "", check.body), false).rc, kXmpp2PbOk);
        }
    }
}

TEST(Xmpp2PbTopicHandlersTest, BatchSchemeItemNamingItsTopicTopicIdIsAnUnreadAttribute) {
    const std::string body = R"(<msg_schemes><topic topic_id="5" scheme="1"/></msg_schemes>)";
    EXPECT_EQ(convert(topicPacket("A", "batch_get_msg_scheme", "", body)).rc, kXmpp2PbAttributeCheck);
    const auto r = convert(topicPacket("A", "batch_get_msg_scheme", "", body), false);
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(topic(r).batch_get_msg_scheme_ack(), "msg_schemes { scheme: 1 }");
}

TEST(Xmpp2PbTopicHandlersTest, HeaderOnlyHandlersNeverLookAtTheBody) {
    for (const char* key : {"delete_member A", "get R", "set_info A", "get_member R", "get_msg_scheme R",
                            "set_msg_scheme A", "get_latest_topics R", "get_all_topic_ids R", "batch_get R",
                            "batch_get_members R", "batch_get_msg_scheme R"}) {
        SCOPED_TRACE(key);
        const std::string text(key);
        const std::string method = text.substr(0, text.find(' '));
        const std::string kind = text.substr(text.find(' ') + 1);
        const auto plain = convert(topicPacket(kind, method));
        ASSERT_EQ(plain.rc, kXmpp2PbOk);
        for (const std::string& body : {std::string("<topic x=\"1\"><y/></topic>"), std::string("<<<")}) {
            for (int length : {static_cast<int>(body.size()), -3}) {
                const auto r = convert(topicPacket(kind, method, "", body), true, length);
                EXPECT_EQ(r.rc, kXmpp2PbOk);
                EXPECT_EQ(r.envelope.SerializeAsString(), plain.envelope.SerializeAsString());
            }
        }
    }
}

TEST(Xmpp2PbTopicHandlersTest, DeleteMemberNoticeRecordsCarryTheirOwnDataAndMembers) {
    const auto r = convert(topicPacket(
        "N", "delete_member_notify", "s_basemsgid:1\r\n",
        R"(<delete_member_notify topic_id="4294967296" manager="2" manager_lid="3" manager_name="mn" topic_name="tn">)"
        R"(<member imid="4" lid="l4" name="n4"/><member/></delete_member_notify>)"
        R"(<delete_member_notify/>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(
        topic(r).delete_member_notify(),
        R"(header { s_basemsgid: 1 } delete_member_notify { topic_id: 4294967296 manager: 2 manager_lid: 3 )"
        R"(manager_name: "mn" topic_name: "tn" member { imid: 4 lid: "l4" name: "n4" } member { } } )"
        R"(delete_member_notify { })");

    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"unread record attribute after its members",
         R"(<delete_member_notify reason="r"><member imid="1" x="2"/></delete_member_notify>)",
         kXmpp2PbAttributeCheck},
        {"unread record attribute",
         R"(<delete_member_notify reason="r"><member imid="1"/></delete_member_notify>)",
         kXmpp2PbAttributeCheck},
        {"foreign child of a record", R"(<delete_member_notify><member/><topic/></delete_member_notify>)",
         kXmpp2PbChildCheck},
        {"member with a child", R"(<delete_member_notify><member><x/></member></delete_member_notify>)",
         kXmpp2PbChildCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(topicPacket("N", "delete_member_notify", "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(topicPacket("N", "delete_member_notify", "", c.body), false).rc, kXmpp2PbOk);
    }
}

TEST(Xmpp2PbTopicHandlersTest, CreateRequestFlattensItsMemberSetsAndCountsEveryChild) {
    const auto r = convert(topicPacket(
        "R", "create", "uid:1\r\n",
        R"(<create_topic><member_set><member imid="1" src_id="4294967296" src_type="2"/><member/></member_set>)"
        R"(<topic_info name="t" inner_topic="1"/><member_set><member imid="3"/></member_set></create_topic>)"
        R"(<create_topic><topic_info name="second"/></create_topic>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(
        topic(r).create_req(),
        R"(header { uid: 1 } create_topic { topic_info { name: "t" inner_topic: 1 } )"
        R"(member_set { imid: 1 src_id: 4294967296 src_type: 2 } member_set { } member_set { imid: 3 } })");

    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"empty", "<create_topic/>", kXmpp2PbOk},
        {"two topic_info", R"(<create_topic><topic_info name="a"/><topic_info name="b"/></create_topic>)",
         kXmpp2PbChildCheck},
        {"foreign child", R"(<create_topic><member_set/><owner/></create_topic>)", kXmpp2PbChildCheck},
        {"attribute on create_topic", R"(<create_topic uid="1"/>)", kXmpp2PbAttributeCheck},
        {"topic_info checked before the member sets",
         R"(<create_topic><member_set><member x="1"/></member_set><topic_info><x/></topic_info></create_topic>)",
         kXmpp2PbChildCheck},
        {"unread topic_info attribute", R"(<create_topic><topic_info head="h"/></create_topic>)",
         kXmpp2PbAttributeCheck},
        {"attribute on a member_set", R"(<create_topic><member_set n="1"/></create_topic>)",
         kXmpp2PbAttributeCheck},
        {"foreign element in a member_set",
         R"(<create_topic><member_set><owner/></member_set></create_topic>)", kXmpp2PbChildCheck},
        {"unread member attribute",
         R"(<create_topic><member_set><member name="n"/></member_set></create_topic>)",
         kXmpp2PbAttributeCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(topicPacket("R", "create", "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(topicPacket("R", "create", "", c.body), false).rc, kXmpp2PbOk);
    }
    const auto first =
        convert(topicPacket("R", "create", "",
                            R"(<create_topic><topic_info name="a"/><topic_info name="b"/></create_topic>)"),
                false);
    EXPECT_EQ(topic(first).create_req().create_topic().topic_info().name(), "a");
}

TEST(Xmpp2PbTopicHandlersTest, SetInfoRequestReadsOnlyTheTopicIdAndOneTopic) {
    const auto r = convert(
        topicPacket("R", "set_info", "uid:1\r\ntopic_id:2\r\n",
                    R"(<set_info topic_id="4294967296"><topic name="n" water_mark="1"/></set_info>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(
        topic(r).set_info_req(),
        R"(header { uid: 1 topic_id: 2 } set_info { topic_id: 4294967296 topic { name: "n" water_mark: 1 } })");

    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"no attribute, no topic", "<set_info/>", kXmpp2PbOk},
        {"name on set_info after its topic passed",
         R"(<set_info topic_id="1" name="n"><topic name="n"/></set_info>)", kXmpp2PbAttributeCheck},
        {"two topics", R"(<set_info><topic/><topic/></set_info>)", kXmpp2PbChildCheck},
        {"foreign child", R"(<set_info><members/></set_info>)", kXmpp2PbChildCheck},
        {"unread topic attribute", R"(<set_info><topic head="h"/></set_info>)", kXmpp2PbAttributeCheck},
        {"topic with a child", R"(<set_info><topic><x/></topic></set_info>)", kXmpp2PbChildCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(topicPacket("R", "set_info", "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(topicPacket("R", "set_info", "", c.body), false).rc, kXmpp2PbOk);
    }
}

TEST(Xmpp2PbTopicHandlersTest, CommaListsSkipEmptyPiecesAndCountOnce) {
    const auto r = convert(topicPacket("R", "batch_get", "topic_ids:11,,12,\r\ntimestamp:1,2,3\r\n"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    EXPECT_THAT(topic(r).batch_get_req().header().topic_ids(), ElementsAre(11u, 12u));
    EXPECT_THAT(topic(r).batch_get_req().header().timestamp(), ElementsAre(1u, 2u, 3u));

    // One parameter counts once however many numbers it holds: it cannot
    // stand in for a parameter the handler does not read.
    EXPECT_EQ(convert(topicPacket("R", "batch_get", "topic_ids:1,2,3\r\nunknown:1\r\n")).rc,
              kXmpp2PbHeaderCheck);

    // Present but without a number: consumed, yet nothing is created.
    for (const char* value : {"", ",", ",,"}) {
        SCOPED_TRACE(value);
        const auto empty =
            convert(topicPacket("R", "batch_get_members", std::string("topic_ids:") + value + "\r\n"));
        ASSERT_EQ(empty.rc, kXmpp2PbOk);
        EXPECT_FALSE(topic(empty).has_batch_get_members_req());
    }
    const auto scheme = convert(topicPacket("R", "batch_get_msg_scheme", "topic_ids:4294967296,x7,8\r\n"));
    ASSERT_EQ(scheme.rc, kXmpp2PbOk);
    EXPECT_THAT(topic(scheme).batch_get_msg_scheme_req().header().topic_ids(),
                ElementsAre(4294967296u, 0u, 8u));

    const auto ids = convert(topicPacket("A", "get_all_topic_ids", "", R"(<get_topic_ids topic_ids=","/>)"));
    ASSERT_EQ(ids.rc, kXmpp2PbOk);
    EXPECT_TRUE(topic(ids).get_all_topic_ids_ack().has_get_topic_ids());
    EXPECT_EQ(topic(ids).get_all_topic_ids_ack().get_topic_ids().topic_ids_size(), 0);
}

}  // namespace
}  // namespace kocore
