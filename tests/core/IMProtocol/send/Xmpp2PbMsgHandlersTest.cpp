// The message family's text-to-envelope handlers, reached through the handler
// table as the send path reaches them: a golden body in each of the three
// chat trees, positions, the element check, header parameters, the risk hint,
// receipts and withdrawals with nested packets; and, end to end, a converted
// request framed through the socket link to the loopback IM server.
#include "IMProtocol/send/Xmpp2PbMsgHandlers.h"

#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/send/Xml2Pb.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "core/Xmpp2PbFamilyTestKit.h"
#include "core/Xmpp2PbLinkTestKit.h"

#include "ztim.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kocore {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using familytest::base64;
using familytest::convert;
using familytest::Converted;
using familytest::dataFile;
using familytest::expectMessage;

// A packet of the command "msg" (or `command`) with its method, further
// header lines (each ending in CRLF) and the body with its length.
std::string msgPacket(const std::string& kind, const std::string& method, const std::string& params = "",
                      const std::string& body = "", const std::string& command = "msg") {
    return familytest::packet(command, kind, method, params, body);
}

const FamilyMsg& msgOf(const Converted& r) {
    return r.envelope.family_msg();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(Xmpp2PbMsgHandlersTest, ReaderTablesMatchTheSchema) {
    EXPECT_THAT(xmpp2pb_msg_reader_problems(), IsEmpty());
}

TEST(Xmpp2PbMsgHandlersTest, EveryKeyOpensTheEnvelopeWithItsMethod) {
    struct Case {
        const char* kind;
        const char* method;
        FamilyMsg::MethodType type;
    };
    const std::vector<Case> cases = {
        {"R", "msg_read_ack", FamilyMsg::MSG_READ_ACK_REQ},
        {"A", "msg_read_ack", FamilyMsg::MSG_READ_ACK_ACK},
        {"N", "msg_read_ack_notify", FamilyMsg::MSG_READ_ACK_NOTIFY},
        {"N", "msg_ack_notify", FamilyMsg::MSG_ACK_NOTIFY_NOTIFY},
        {"R", "msg_request", FamilyMsg::MSG_REQUEST_REQ},
        {"A", "msg_request", FamilyMsg::MSG_REQUEST_ACK},
        {"N", "msg_sync", FamilyMsg::MSG_SYNC_NOTIFY},
        {"N", "msg_notify", FamilyMsg::MSG_NOTIFY},
        {"R", "msg_cancel", FamilyMsg::MSG_CANCEL_REQ},
        {"A", "msg_cancel", FamilyMsg::MSG_CANCEL_ACK},
        {"N", "msg_cancel_notify", FamilyMsg::MSG_CANCEL_NOTIFY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + std::string(" ") + c.kind);
        const Converted r =
            convert(msgPacket(c.kind, c.method, "retry_id:r-1\r\nretry:2\r\ncontent-type:text/xml\r\n"));
        EXPECT_EQ(r.rc, kXmpp2PbOk);
        EXPECT_EQ(r.envelope.family_type(), ZTIMProtocol::MSG);
        EXPECT_EQ(r.envelope.seq_id(), 7u);
        EXPECT_EQ(r.envelope.version(), "1.0");
        EXPECT_EQ(r.envelope.retry_id(), "r-1");
        EXPECT_EQ(r.envelope.retry(), "2");
        EXPECT_EQ(msgOf(r).method_type(), c.type);
        EXPECT_EQ(msgOf(r).ByteSizeLong(), 2u);  // only the method type: nothing else was filled

        EXPECT_EQ(convert(msgPacket(c.kind, c.method, "unknown:1\r\n")).rc, kXmpp2PbHeaderCheck);
        EXPECT_EQ(convert(msgPacket(c.kind, c.method, "unknown:1\r\n"), false).rc, kXmpp2PbOk);
    }
}

TEST(Xmpp2PbMsgHandlersTest, GoldenBodyConvertsInEachOfTheThreeTrees) {
    const std::string xml = dataFile("msg_body_all.xml");
    const std::string request = dataFile("msg_body_all.request.txtpb");

    const Converted r = convert(msgPacket("R", "msg_request", "", xml));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    EXPECT_FALSE(msgOf(r).msg_request_req().has_header());
    expectMessage(msgOf(r).msg_request_req().msg(), request);

    // The notices add the risk hint after the replies and drop the text's apns.
    const std::string noticeXml = replaced(xml, "</msg>", R"(<risk recv_hint="rh" send_hint="sh"/></msg>)");
    const std::string notice = replaced(request, R"(apns: "text.apns")", "") +
                               "risk { recv_hint: \"rh\" send_hint: \"sh\" }\nrisk_index: 7\n";
    const Converted sync = convert(msgPacket("N", "msg_sync", "", noticeXml));
    ASSERT_EQ(sync.rc, kXmpp2PbOk);
    expectMessage(msgOf(sync).msg_sync_notify().msg(), notice);

    // The notice keeps a name card head's "t" as text.
    const Converted notify = convert(msgPacket("N", "msg_notify", "", noticeXml));
    ASSERT_EQ(notify.rc, kXmpp2PbOk);
    expectMessage(msgOf(notify).msg_notify().msg(), replaced(notice, "t: 55", "t: \"55\""));

    // The request tree has no risk hint: there it is an unlisted element.
    EXPECT_EQ(convert(msgPacket("R", "msg_request", "", noticeXml)).rc, kXmpp2PbChildCheck);
}

TEST(Xmpp2PbMsgHandlersTest, PositionsCountEveryChildElementOfTheRoot) {
    const Converted r =
        convert(msgPacket("R", "msg_request", "", R"(<msg><text c="a"/><img/><text c="b"/></msg>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    const auto& msg = msgOf(r).msg_request_req().msg();
    ASSERT_EQ(msg.text_size(), 2);
    EXPECT_EQ(msg.text(1).c(), "b");
    EXPECT_THAT(msg.text_index(), ElementsAre(0u, 2u));
    EXPECT_THAT(msg.img_index(), ElementsAre(1u));
    EXPECT_FALSE(msg.has_font_index());

    const std::string shifted = R"(<msg><unlisted/><text c="a"/></msg>)";
    const Converted unchecked = convert(msgPacket("R", "msg_request", "", shifted), false);
    ASSERT_EQ(unchecked.rc, kXmpp2PbOk);
    EXPECT_THAT(msgOf(unchecked).msg_request_req().msg().text_index(), ElementsAre(1u));

    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"unlisted first element", R"(<msg><unlisted/><text c="a"/></msg>)", kXmpp2PbChildCheck},
        {"root children before root attributes", R"(<msg a="1"><unlisted/></msg>)", kXmpp2PbChildCheck},
        {"root attribute", R"(<msg a="1"><text/></msg>)", kXmpp2PbAttributeCheck},
        {"second font", R"(<msg><font/><font/></msg>)", kXmpp2PbChildCheck},
        {"second single child of a text", R"(<msg><text><at imid="1"/><at imid="2"/></text></msg>)",
         kXmpp2PbChildCheck},
        {"second app_container",
         R"(<msg><text><contents><url><selector><app_container/><app_container/></selector></url></contents></text></msg>)",
         kXmpp2PbChildCheck},
        {"unknown text attribute", R"(<msg><text c="a" colour="red"/></msg>)", kXmpp2PbAttributeCheck},
        {"leaf with a child and an unknown attribute", R"(<msg><face x="1"><y/></face></msg>)",
         kXmpp2PbChildCheck},
        {"attribute on at_all", R"(<msg><text><at_all a="1"/></text></msg>)", kXmpp2PbAttributeCheck},
        {"attribute on a recipients wrapper",
         R"(<msg><text><todomsg><recipients n="1"><recipient/></recipients></todomsg></text></msg>)",
         kXmpp2PbAttributeCheck},
        {"comments and character data", R"(<msg><!-- x --><text c="a">words <!-- y --></text> tail</msg>)",
         kXmpp2PbOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(msgPacket("R", "msg_request", "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(msgPacket("R", "msg_request", "", c.body), false).rc, kXmpp2PbOk);
    }

    // Without the check the first of several single children is the one read.
    const Converted fonts =
        convert(msgPacket("R", "msg_request", "", R"(<msg><font c="1"/><font c="2"/></msg>)"), false);
    EXPECT_EQ(msgOf(fonts).msg_request_req().msg().font().c(), 1u);
    const Converted extra =
        convert(msgPacket("R", "msg_request", "", R"(<msg><text c="a" colour="red"/></msg>)"), false);
    EXPECT_EQ(msgOf(extra).msg_request_req().msg().text(0).c(), "a");
}

TEST(Xmpp2PbMsgHandlersTest, BodiesWithoutAMessageRootLeaveTheTreeAbsent) {
    struct Case {
        const char* label;
        std::string body;
        int rc;
        bool method;
        bool msg;
    };
    const std::vector<Case> cases = {
        {"empty root", "<msg/>", kXmpp2PbOk, true, true},
        {"other top-level element only", "<message><text/></message>", kXmpp2PbOk, false, false},
        {"no body", "", kXmpp2PbOk, false, false},
        {"white space only", "  ", kXmpp2PbBadXml, false, false},
        {"not well-formed", "<msg><text></msg>", kXmpp2PbBadXml, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Converted r = convert(msgPacket("R", "msg_request", "", c.body));
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(msgOf(r).has_msg_request_req(), c.method);
        EXPECT_EQ(msgOf(r).msg_request_req().has_msg(), c.msg);
        EXPECT_EQ(msgOf(r).msg_request_req().msg().ByteSizeLong(), 0u);
    }
}

TEST(Xmpp2PbMsgHandlersTest, RequestHeaderFillsEveryParameterOfItsTable) {
    const std::string params =
        "uid:4294967295\r\ntype:2\r\nfrom:3\r\nto:18446744073709551615\r\ntime:5\r\nsubid:6\r\nnextsubid:"
        "7\r\n"
        "basemsgid:8\r\ns_basemsgid:9\r\ns_msgid:10\r\ns_msgid2:11\r\nmsgid:12\r\nfrom_sub:13\r\nwaitack:"
        "14\r\n"
        "addon:add on\r\nsys_sess:sess\r\nack2:7;;8;\r\nat_uids:11,12,13\r\nzantoid:zid\r\nflag:20\r\n"
        "at_all:21\r\ntaskid:22\r\nfrom_platform:-1\r\nfromtype:ft\r\n";
    const Converted r = convert(msgPacket("R", "msg_request", params, "<msg/>"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(msgOf(r).msg_request_req().header(),
                  "uid: 4294967295 type: 2 from: 3 to: 18446744073709551615 time: 5 subid: 6 nextsubid: 7 "
                  "basemsgid: 8 s_basemsgid: 9 s_msgid: 10 s_msgid2: 11 msgid: 12 from_sub: 13 waitack: 14 "
                  "addon: \"add on\" sys_sess: \"sess\" ack2: 7 ack2: 8 at_uids: 11 at_uids: 12 at_uids: 13 "
                  "zantoid: \"zid\" flag: 20 at_all: 21 taskid: 22 from_platform: -1 fromtype: \"ft\"");

    EXPECT_THAT(msgOf(convert(msgPacket("R", "msg_request", "at_uids:11;12\r\n")))
                    .msg_request_req()
                    .header()
                    .at_uids(),
                ElementsAre(11u));
    // A list without pieces counts as consumed but creates nothing.
    const Converted empty = convert(msgPacket("R", "msg_request", "ack2:\r\n"));
    EXPECT_EQ(empty.rc, kXmpp2PbOk);
    EXPECT_FALSE(msgOf(empty).has_msg_request_req());
}

TEST(Xmpp2PbMsgHandlersTest, RequestFailuresComeAfterTheHeaderWasStored) {
    const std::string packet =
        msgPacket("R", "msg_request", "uid:5\r\nvia:web\r\n", R"(<msg><text c="a"/></msg>)");
    const Converted unknown = convert(packet);
    EXPECT_EQ(unknown.rc, kXmpp2PbHeaderCheck);
    EXPECT_EQ(msgOf(unknown).msg_request_req().msg().text(0).c(), "a");  // the body converted first

    const Converted negative = convert(packet, true, -1);
    EXPECT_EQ(negative.rc, kXmpp2PbNegativeLength);
    EXPECT_EQ(msgOf(negative).msg_request_req().header().uid(), 5u);
    EXPECT_EQ(convert(packet, false, -1).rc, kXmpp2PbNegativeLength);
}

TEST(Xmpp2PbMsgHandlersTest, RequestAcknowledgementReadsItsHeaderAndNeverTheBody) {
    const std::string params =
        "code:1\r\ns_basemsgid:2\r\ns_msgid:3\r\ns_msgid2:4\r\nto:4294967295\r\ntype:6\r\nunread_count:-3\r\n"
        "error_msg:e\r\nerror_msg_en:en\r\nrisk_hint:rh\r\n";
    const std::string expected =
        "code: 1 s_basemsgid: 2 s_msgid: 3 s_msgid2: 4 to: 4294967295 type: 6 unread_count: -3 "
        "error_msg: \"e\" error_msg_en: \"en\" risk_hint: \"rh\"";
    for (const std::string& body : {std::string(), std::string("<not xml"), std::string("<msg><x/></msg>")}) {
        SCOPED_TRACE(body);
        const Converted r = convert(msgPacket("A", "msg_request", params, body));
        ASSERT_EQ(r.rc, kXmpp2PbOk);
        expectMessage(msgOf(r).msg_request_ack().header(), expected);
    }
    EXPECT_EQ(convert(msgPacket("A", "msg_request", params, "x"), true, -4).rc, kXmpp2PbOk);
}

TEST(Xmpp2PbMsgHandlersTest, NoticeHeadersDifferInTheirParameters) {
    struct Case {
        const char* label;
        const char* params;
        int sync;
        int notify;
    };
    const std::vector<Case> cases = {
        {"sys_sess is accepted", "sys_sess:abc\r\n", kXmpp2PbOk, kXmpp2PbOk},
        {"from_platform is not read", "from_platform:1\r\n", kXmpp2PbHeaderCheck, kXmpp2PbHeaderCheck},
        {"v_url only in sync notices", "v_url:http://v\r\n", kXmpp2PbOk, kXmpp2PbHeaderCheck},
        {"v_time", "v_time:1\r\n", kXmpp2PbOk, kXmpp2PbHeaderCheck},
        {"v_period", "v_period:p\r\n", kXmpp2PbOk, kXmpp2PbHeaderCheck},
        {"v_code", "v_code:c\r\n", kXmpp2PbOk, kXmpp2PbHeaderCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(msgPacket("N", "msg_sync", c.params, "<msg/>")).rc, c.sync);
        EXPECT_EQ(convert(msgPacket("N", "msg_notify", c.params, "<msg/>")).rc, c.notify);
        EXPECT_EQ(convert(msgPacket("N", "msg_notify", c.params, "<msg/>"), false).rc, kXmpp2PbOk);
    }

    const std::string common =
        "uid:1\r\ntype:2\r\nfrom:3\r\nto:4\r\ntime:5\r\nsubid:6\r\nnextsubid:7\r\nbasemsgid:8\r\n"
        "s_basemsgid:9\r\ns_msgid:10\r\ns_msgid2:11\r\nmsgid:12\r\nfrom_sub:13\r\nwaitack:14\r\naddon:a\r\n"
        "sys_sess:dropped\r\nack2:;7;;9;\r\nat_uids:15\r\nzantoid:z\r\nis_cancel:16\r\nflag:17\r\nat_all:"
        "18\r\n"
        "unread_count:-2\r\ntaskid:19\r\nfromtype:f\r\nfollow_uids:20,,21\r\n";
    const std::string expected =
        "uid: 1 type: 2 from: 3 to: 4 time: 5 subid: 6 nextsubid: 7 basemsgid: 8 s_basemsgid: 9 s_msgid: 10 "
        "s_msgid2: 11 msgid: 12 from_sub: 13 waitack: 14 addon: \"a\" ack2: 7 ack2: 9 at_uids: 15 "
        "zantoid: \"z\" is_cancel: 16 flag: 17 at_all: 18 unread_count: -2 taskid: 19 fromtype: \"f\" "
        "follow_uids: 20 follow_uids: 21";
    const Converted sync =
        convert(msgPacket("N", "msg_sync", common + "v_url:u\r\nv_time:22\r\nv_period:p\r\nv_code:c\r\n"));
    ASSERT_EQ(sync.rc, kXmpp2PbOk);
    expectMessage(msgOf(sync).msg_sync_notify().header(),
                  expected + " v_url: \"u\" v_time: 22 v_period: \"p\" v_code: \"c\"");
    const Converted notify = convert(msgPacket("N", "msg_notify", common));
    ASSERT_EQ(notify.rc, kXmpp2PbOk);
    expectMessage(msgOf(notify).msg_notify().header(), expected);
    EXPECT_FALSE(msgOf(notify).msg_notify().has_msg());

    // "is_cancel" and "follow_uids" sit four fields lower in the notice.
    EXPECT_EQ(FamilyMsg::MsgNotify::Header::descriptor()->FindFieldByName("is_cancel")->number(), 20);
    EXPECT_EQ(FamilyMsg::MsgNotify::Header::descriptor()->FindFieldByName("follow_uids")->number(), 26);

    const Converted onlyDropped = convert(msgPacket("N", "msg_sync", "sys_sess:x\r\nat_uids:\r\n"));
    EXPECT_EQ(onlyDropped.rc, kXmpp2PbOk);
    EXPECT_FALSE(msgOf(onlyDropped).has_msg_sync_notify());
}

TEST(Xmpp2PbMsgHandlersTest, NoticesReadTheFirstRiskHintAndAcceptApnsWithoutStoringIt) {
    for (const char* method : {"msg_sync", "msg_notify"}) {
        SCOPED_TRACE(method);
        const Converted r = convert(
            msgPacket("N", method, "", R"(<msg><text c="a" apns="push"/><risk recv_hint="r"/></msg>)"));
        ASSERT_EQ(r.rc, kXmpp2PbOk);
        const google::protobuf::Message& msg =
            std::string(method) == "msg_sync"
                ? static_cast<const google::protobuf::Message&>(msgOf(r).msg_sync_notify().msg())
                : msgOf(r).msg_notify().msg();
        const std::string text = msg.ShortDebugString();
        EXPECT_EQ(text, R"(text { c: "a" } text_index: 0 risk { recv_hint: "r" } risk_index: 1)");

        struct Case {
            const char* label;
            const char* body;
            int rc;
        };
        const std::vector<Case> cases = {
            {"second risk", R"(<msg><risk/><risk/></msg>)", kXmpp2PbChildCheck},
            {"third attribute", R"(<msg><risk recv_hint="r" send_hint="s" level="1"/></msg>)",
             kXmpp2PbAttributeCheck},
            {"child of risk", R"(<msg><risk><hint/></risk></msg>)", kXmpp2PbChildCheck},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            EXPECT_EQ(convert(msgPacket("N", method, "", c.body)).rc, c.rc);
        }
    }
    const Converted head = convert(
        msgPacket("N", "msg_notify", "", R"(<msg><text><namecard><head t="abc"/></namecard></text></msg>)"));
    EXPECT_EQ(msgOf(head).msg_notify().msg().text(0).namecard().head().t(), "abc");
    const Converted number = convert(
        msgPacket("N", "msg_sync", "", R"(<msg><text><namecard><head t="abc"/></namecard></text></msg>)"));
    EXPECT_EQ(msgOf(number).msg_sync_notify().msg().text(0).namecard().head().t(), 0u);
    const Converted request = convert(msgPacket("R", "msg_request", "", R"(<msg><text apns="push"/></msg>)"));
    EXPECT_EQ(msgOf(request).msg_request_req().msg().text(0).apns(), "push");
}

TEST(Xmpp2PbMsgHandlersTest, ReadReceiptsAppendEveryItemOfEveryListInOrder) {
    const Converted r = convert(msgPacket(
        "R", "msg_read_ack", "",
        R"(<msg_read_ack><ack type="1" chat_id="2" s_msgid2="3" s_basemsgid="4"/><ack chat_id="5"/></msg_read_ack>)"
        R"(<other a="1"><x/></other><msg_read_ack><ack/></msg_read_ack>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    EXPECT_EQ(msgOf(r).msg_read_ack_req().ShortDebugString(),
              "msg_read_ack { type: 1 chat_id: 2 s_msgid2: 3 s_basemsgid: 4 } msg_read_ack { chat_id: 5 } "
              "msg_read_ack { }");

    const Converted none = convert(msgPacket("R", "msg_read_ack", "", "<msg_read_ack/>"));
    EXPECT_EQ(none.rc, kXmpp2PbOk);
    EXPECT_FALSE(msgOf(none).has_msg_read_ack_req());

    const Converted notify =
        convert(msgPacket("N", "msg_read_ack_notify", "",
                          R"(<msg_read_ack><ack chat_id="1" from="2" to="3"/></msg_read_ack>)"));
    ASSERT_EQ(notify.rc, kXmpp2PbOk);
    EXPECT_EQ(msgOf(notify).msg_read_ack_notify().ShortDebugString(),
              "msg_read_ack { chat_id: 1 from: 2 to: 3 }");

    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"misspelt attribute", R"(<msg_read_ack><ack chat_i="1"/></msg_read_ack>)", kXmpp2PbAttributeCheck},
        {"item with a child", R"(<msg_read_ack><ack><x/></ack></msg_read_ack>)", kXmpp2PbChildCheck},
        {"foreign element in a list", R"(<msg_read_ack><ack/><note/></msg_read_ack>)", kXmpp2PbChildCheck},
        {"attribute on a list", R"(<msg_read_ack n="1"><ack/></msg_read_ack>)", kXmpp2PbAttributeCheck},
        {"item before list", R"(<msg_read_ack n="1"><ack x="1"/></msg_read_ack>)", kXmpp2PbAttributeCheck},
        {"receipt attributes are not the notice's", R"(<msg_read_ack><ack from="1"/></msg_read_ack>)",
         kXmpp2PbAttributeCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(msgPacket("R", "msg_read_ack", "", c.body)).rc, c.rc);
    }

    for (const std::string& body :
         {std::string("<msg_read_ack><ack/></msg_read_ack>"), std::string("junk")}) {
        const Converted ack = convert(msgPacket("A", "msg_read_ack", "code:3\r\n", body));
        ASSERT_EQ(ack.rc, kXmpp2PbOk);
        EXPECT_EQ(msgOf(ack).msg_read_ack_ack().ShortDebugString(), "header { code: 3 }");
        EXPECT_EQ(convert(msgPacket("A", "msg_read_ack", "code:3\r\n", body), true, -1).rc, kXmpp2PbOk);
    }
}

TEST(Xmpp2PbMsgHandlersTest, AcknowledgementNoticeCountsSysSessWithoutStoringIt) {
    const Converted r = convert(msgPacket(
        "N", "msg_ack_notify",
        "from:1\r\nfrom_sub:2\r\nsys_sess:s\r\nto:3\r\nto_sub:4\r\ntype:5\r\ns_msgid2:6\r\ns_basemsgid:7\r\n",
        R"(<acks><ack id="8" s_basemsgid="9" s_msgid2="10"/></acks>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    EXPECT_EQ(msgOf(r).msg_ack_notify_notify().ShortDebugString(),
              "header { from: 1 from_sub: 2 to: 3 to_sub: 4 type: 5 s_msgid2: 6 s_basemsgid: 7 } "
              "acks { id: 8 s_basemsgid: 9 s_msgid2: 10 }");

    const Converted only = convert(msgPacket("N", "msg_ack_notify", "sys_sess:s\r\n"));
    EXPECT_EQ(only.rc, kXmpp2PbOk);
    EXPECT_FALSE(msgOf(only).has_msg_ack_notify_notify());
}

TEST(Xmpp2PbMsgHandlersTest, WithdrawalsCarryTheirItemsAndNestedPackets) {
    const Converted request = convert(msgPacket("R", "msg_cancel", "platform:mac\r\n"));
    ASSERT_EQ(request.rc, kXmpp2PbOk);
    EXPECT_EQ(msgOf(request).msg_cancel_req().ShortDebugString(), R"(header { platform: "mac" })");

    const Converted cancel = convert(
        msgPacket("R", "msg_cancel", "",
                  R"(<msg_cancel><cancel type="1" chat_id="2" s_msgid2="3" s_basemsgid="4"/></msg_cancel>)"));
    ASSERT_EQ(cancel.rc, kXmpp2PbOk);
    EXPECT_EQ(msgOf(cancel).msg_cancel_req().ShortDebugString(),
              "msg_cancel { type: 1 chat_id: 2 s_msgid2: 3 s_basemsgid: 4 }");

    const Converted ack = convert(msgPacket("A", "msg_cancel", "code:0\r\n", "<<<"), true, -2);
    ASSERT_EQ(ack.rc, kXmpp2PbOk);
    EXPECT_EQ(msgOf(ack).msg_cancel_ack().ShortDebugString(), "header { code: 0 }");

    // A cancel notice carries each withdrawn message as a nested packet.
    const std::string nested = msgPacket("N", "msg_notify", "uid:1\r\n", R"(<msg><text c="hi"/></msg>)");
    std::string nestedEnvelope;
    ASSERT_EQ(xml2pb(nested.data(), static_cast<int>(nested.size()), nestedEnvelope, true), 0);
    const std::string garbage = "not a packet";
    const Converted notice =
        convert(msgPacket("N", "msg_cancel_notify", "from:9\r\n",
                          "<msg_cancel><cancel chat_id=\"2\"><canceled_msg body=\"" + base64(nested) +
                              "\"/><canceled_msg/></cancel>"
                              "<cancel><canceled_msg body=\"" +
                              base64(garbage) + "\"/></cancel></msg_cancel>"));
    ASSERT_EQ(notice.rc, kXmpp2PbOk);
    const auto& withdrawn = msgOf(notice).msg_cancel_notify();
    EXPECT_EQ(withdrawn.header().from(), 9u);
    ASSERT_EQ(withdrawn.msg_cancel_size(), 2);
    ASSERT_EQ(withdrawn.msg_cancel(0).canceled_msg_size(), 2);
    EXPECT_EQ(withdrawn.msg_cancel(0).canceled_msg(0).body(), nestedEnvelope + '\x01');
    EXPECT_FALSE(withdrawn.msg_cancel(0).canceled_msg(1).has_body());
    EXPECT_EQ(withdrawn.msg_cancel(1).canceled_msg(0).body(), garbage + '\x00');

    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"foreign child of a cancel", R"(<msg_cancel><cancel><canceled_msg/><x/></cancel></msg_cancel>)",
         kXmpp2PbChildCheck},
        {"attribute of a canceled_msg", R"(<msg_cancel><cancel><canceled_msg id="1"/></cancel></msg_cancel>)",
         kXmpp2PbAttributeCheck},
        {"child of a canceled_msg",
         R"(<msg_cancel><cancel><canceled_msg><x/></canceled_msg></cancel></msg_cancel>)",
         kXmpp2PbChildCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(msgPacket("N", "msg_cancel_notify", "", c.body)).rc, c.rc);
    }
    // Only the notice's items may hold children.
    EXPECT_EQ(
        convert(msgPacket("R", "msg_cancel", "", "<msg_cancel><cancel><canceled_msg/></cancel></msg_cancel>"))
            .rc,
        kXmpp2PbChildCheck);
}

// The send path end to end: conversion on, a message request is framed as a
// protocol-buffer payload whose bytes are the envelope; a disabled key or a
// body that does not convert goes as the very text.
class Xmpp2PbMsgE2E : public familytest::ConvertedLinkTest {};

TEST_F(Xmpp2PbMsgE2E, MessageRequestsTravelAsEnvelopesUnlessDisabledOrMalformed) {
    connect(R"({"enablepb": 1, "disable_pb_list": ["msg_msg_cancel_r"]})");
    const std::string request = msgPacket("R", "msg_request", "uid:1\r\nto:2\r\nmsgid:3\r\n",
                                          R"(<msg><font n="Sans"/><text c="hello"/></msg>)");
    std::string expected;
    ASSERT_EQ(xml2pb(request.data(), static_cast<int>(request.size()), expected, true), 0);
    ZTIMProtocol parsed;
    ASSERT_TRUE(parsed.ParseFromString(expected));
    EXPECT_EQ(parsed.family_msg().msg_request_req().msg().text(0).c(), "hello");

    send(request);
    const auto pb = nextData();
    EXPECT_EQ(pb.header.nIsPb, 1u);
    EXPECT_EQ(pb.packet, expected);

    const std::string disabled = msgPacket("R", "msg_cancel", "platform:linux\r\n");
    send(disabled);
    const auto text = nextData();
    EXPECT_EQ(text.header.nIsPb, 0u);
    EXPECT_EQ(text.packet, disabled);

    const std::string malformed =
        msgPacket("R", "msg_request", "uid:1\r\n", R"(<msg><text c="a" x="1"/></msg>)");
    send(malformed);
    const auto fallback = nextData();
    EXPECT_EQ(fallback.header.nIsPb, 0u);
    EXPECT_EQ(fallback.packet, malformed);

    const std::string shouted =
        msgPacket("R", "msg_request", "uid:1\r\n", R"(<msg><text c="a" x="1"/></msg>)", "MSG");
    send(shouted);  // the capitalised command is checked as strictly
    const auto checked = nextData();
    EXPECT_EQ(checked.header.nIsPb, 0u);
    EXPECT_EQ(checked.packet, shouted);
}

}  // namespace
}  // namespace kocore
