// The chat message handlers (notice, sync notice, request): the header
// parameters, the ordering of the message body by its index fields, the text
// element and its attachments, structured contents and engine cards, the
// printing on one line with raw line breaks, the failures that drop a
// packet, and one fully populated golden packet per handler.
#include "IMProtocol/receive/Pb2XmppChatMsgHandlers.h"
#include "support/TestEnvironment.h"

#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "core/Pb2XmppChatMsgFixtures.h"
#include "core/Pb2XmppGoldens.h"

#include "ztim.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kocore {
namespace {

using Notify = FamilyMsg::MsgNotify;
using NotifyMsg = FamilyMsg::MsgNotify::Msg;

struct ChatConverted {
    int result = 0;
    IMPacketHeader header;
    std::string body = "untouched";
};

ChatConverted convert(const ZTIMProtocol& envelope, Pb2XmppHandler handler) {
    ChatConverted c;
    c.body.clear();
    c.result = handler(envelope, c.header, c.body);
    return c;
}

ZTIMProtocol notifyEnvelope(const std::function<void(Notify&)>& fill) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.mutable_family_msg()->set_method_type(FamilyMsg::MSG_NOTIFY);
    fill(*envelope.mutable_family_msg()->mutable_msg_notify());
    return envelope;
}

std::string packetText(const ChatConverted& c) {
    std::string text;
    c.header.formatToString(text);
    return text + "\r\n" + c.body;
}

// The message bodies of Parts of the chat message, one fixture each.
struct BodyCase {
    const char* label;
    std::function<void(NotifyMsg&)> fill;
    std::string body;
};

TEST(Pb2XmppChatMsgTest, MessageBodies) {
    const std::vector<BodyCase> cases = {
        {"an empty msg is the empty-element tag", [](NotifyMsg&) {}, "<msg />"},
        {"order follows the index map: text 2, font 1, text 0",
         [](NotifyMsg& m) {
             m.mutable_font()->set_c(1);
             m.set_font_index(1);
             m.add_text()->set_c("first");
             m.add_text_index(2);
             m.add_text()->set_c("second");
             m.add_text_index(0);
         },
         R"(<msg><text c="second" /><font c="1" /><text c="first" /></msg>)"},
        {"images without an index get key 0, in item order",
         [](NotifyMsg& m) {
             m.mutable_font()->set_b(0);
             m.set_font_index(1);
             for (const char* md5 : {"i1", "i2", "i3"}) m.add_img()->set_md5(md5);
             m.add_img_index(5);
         },
         R"(<msg><img md5="i2" /><img md5="i3" /><font b="0" /><img md5="i1" /></msg>)"},
        {"font before an image at the same key",
         [](NotifyMsg& m) {
             m.add_img()->set_t("jpg");
             m.add_img_index(0);
             m.mutable_font()->set_n("Sans");
             m.set_font_index(0);
         },
         R"(<msg><font n="Sans" /><img t="jpg" /></msg>)"},
        {"an index of 2^31 or more sorts as negative",
         [](NotifyMsg& m) {
             m.mutable_font()->set_s(9);
             m.set_font_index(0);
             m.add_url()->set_ref("u");
             m.add_url_index(2147483648u);
             m.add_reply()->set_t(1);
             m.add_reply_index(4294967295u);
         },
         R"(<msg><url ref="u" /><reply t="1" /><font s="9" /></msg>)"},
        {"equal keys: font, img, text, face, cface, url, reply, risk",
         [](NotifyMsg& m) {
             m.mutable_risk()->set_recv_hint("r");
             m.set_risk_index(0);
             m.add_reply()->set_c("re");
             m.add_url()->set_c("u");
             m.add_cface()->set_o(2);
             m.add_face()->set_id("f");
             m.add_text()->set_c("t");
             m.add_img()->set_n("i");
             m.mutable_font()->set_i(0);
             m.set_font_index(0);
         },
         R"(<msg><font i="0" /><img n="i" /><text c="t" /><face id="f" /><cface o="2" /><url c="u" />)"
         R"(<reply c="re" /><risk recv_hint="r" /></msg>)"},
        {"attributes in field order whatever the setting order",
         [](NotifyMsg& m) {
             auto* f = m.mutable_font();
             f->set_cs(134);
             f->set_ul(0);
             f->set_c(255);
             m.set_font_index(0);
             auto* r = m.add_reply();
             r->set_s_msgid2(18446744073709551615ull);
             r->set_t(3);
             r->set_s_basemsgid(7);
             auto* c = m.add_cface();
             c->set_h(20);
             c->set_n("n");
             c->set_w(10);
             c->set_cf7("7");
             c->set_o(1);
         },
         R"(<msg><font c="255" ul="0" cs="134" /><cface n="n" o="1" cf7="7" w="10" h="20" />)"
         R"(<reply t="3" s_basemsgid="7" s_msgid2="18446744073709551615" /></msg>)"},
        {"raw line feed, tab and carriage return; other control bytes stay references",
         [](NotifyMsg& m) {
             m.add_text()->set_c(
                 "a\nb\tc\rd\x01"
                 "e&#x0A;f&#x0a;");
         },
         "<msg><text c=\"a\nb\tc\rd&#x01;e\nf&#x0a;\" /></msg>"},
        {"a text item with only c", [](NotifyMsg& m) { m.add_text()->set_c("hello"); },
         R"(<msg><text c="hello" /></msg>)"},
        {"cf7 and cloud_file: attribute in the tag, one child",
         [](NotifyMsg& m) {
             auto* t = m.add_text();
             t->mutable_cloud_file()->set_size(12);
             t->set_cf7("seven");
             t->set_c_index(4);  // never written
         },
         R"(<msg><text cf7="seven"><cloud_file size="12" /></text></msg>)"},
        {"a to-do without recipients still holds recipients",
         [](NotifyMsg& m) { m.add_text()->mutable_todomsg()->set_tdid(5); },
         R"(<msg><text><todomsg tdid="5"><recipients /></todomsg></text></msg>)"},
        {"a to-do's recipients are named recipient",
         [](NotifyMsg& m) {
             auto* todo = m.add_text()->mutable_todomsg();
             todo->add_recipients()->set_uid(1);
             todo->add_recipients()->set_uid(2);
             todo->mutable_creator()->set_name("c");
             todo->mutable_info()->set_deadline(9);
         },
         R"(<msg><text><todomsg><creator name="c" /><info deadline="9" /><recipients><recipient uid="1" />)"
         R"(<recipient uid="2" /></recipients></todomsg></text></msg>)"},
        {"a share card's title without c has no attribute",
         [](NotifyMsg& m) {
             auto* s = m.add_text()->mutable_sharemsg();
             s->mutable_title();
             s->mutable_content()->set_pubid("p");
             s->set_src("s");
         },
         R"(<msg><text><sharemsg src="s"><title /><content pubid="p" /></sharemsg></text></msg>)"},
        {"an image's share card and its empty thumb and image children",
         [](NotifyMsg& m) {
             auto* i = m.add_img();
             i->mutable_thumb();
             i->mutable_image()->set_imagedata(std::string("\0<\n", 3));
             i->mutable_shareinfo()->mutable_content()->set_param("x=1");
             i->mutable_shareinfo()->mutable_app_info()->set_app_id(77);
             i->set_o_size(5000000000ull);
             i->set_o_t("png");
         },
         "<msg><img o_size=\"5000000000\" o_t=\"png\"><thumb /><image imagedata=\"&#x00;&lt;\n\" "
         "/><shareinfo>"
         "<content param=\"x=1\" /><app_info app_id=\"77\" /></shareinfo></img></msg>"},
        {"mention of all members is an empty element",
         [](NotifyMsg& m) {
             auto* t = m.add_text();
             t->mutable_at_all();
             t->mutable_at()->set_imid(4294967295u);
         },
         R"(<msg><text><at imid="4294967295" /><at_all /></text></msg>)"},
        {"contents: texts, then urls, images and the rest in field order",
         [](NotifyMsg& m) {
             auto* c = m.add_text()->mutable_contents();
             c->mutable_location()->set_latitude("1.5");
             c->add_img()->set_o_t(3);
             c->add_text()->set_id("t1");
             c->add_text()->set_id("t2");
             auto* url = c->add_url();
             url->set_c("link");
             auto* first = url->add_selector();
             first->set_platform(1);
             auto* box = first->mutable_app_container();
             box->set_w_max(false);
             box->set_w_w(640);
             url->add_selector()->set_ref("r2");
             c->mutable_app_info()->set_robot_uid(8);
         },
         R"(<msg><text><contents><text id="t1" /><text id="t2" /><url c="link"><selector platform="1">)"
         R"(<app_container w_max="false" w_w="640" /></selector><selector ref="r2" /></url><img o_t="3" />)"
         R"(<app_info robot_uid="8" /><location latitude="1.5" /></contents></text></msg>)"},
        {"engines: empty list, empty bottom bar, an actions bar with only its title",
         [](NotifyMsg& m) {
             m.add_text()->mutable_engines();
             auto* engine = m.add_text()->mutable_engines()->add_engine();
             engine->set_v(2);
             engine->set_t("card");
             engine->mutable_bottom_bar();
             auto* title = engine->mutable_actions_bar()->mutable_title();
             title->set_id("i");
             title->set_type("ty");
             engine->add_item()->set_id("a");
             engine->add_item()->set_id("b");
         },
         R"(<msg><text><engines /></text><text><engines><engine t="card" v="2"><item id="a" /><item id="b" />)"
         R"(<actions_bar><title type="ty" id="i" /></actions_bar><bottom_bar /></engine></engines></text></msg>)"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ZTIMProtocol envelope = notifyEnvelope([&](Notify& n) { c.fill(*n.mutable_msg()); });
        const ChatConverted out = convert(envelope, pb2xmpp_msg_msg_N);
        ASSERT_EQ(out.result, 0);
        EXPECT_EQ(out.body, c.body);
        EXPECT_EQ(out.header.getParam("content-type"), "text");
        EXPECT_EQ(out.header.getParam("content-length"), std::to_string(c.body.size()));
    }
}

TEST(Pb2XmppChatMsgTest, WithoutMsgTheBodyIsEmptyButTheHeaderIsWritten) {
    const ChatConverted out =
        convert(notifyEnvelope([](Notify& n) { n.mutable_header()->set_from(9); }), pb2xmpp_msg_msg_N);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(packetText(out), "msg  N 0\r\nfrom:9\r\nmethod:msg_notify\r\n\r\n");
}

TEST(Pb2XmppChatMsgTest, FontOrRiskWithoutItsIndexDropsThePacket) {
    struct Case {
        const char* label;
        ZTIMProtocol envelope;
        Pb2XmppHandler handler;
    };
    ZTIMProtocol font = notifyEnvelope([](Notify& n) {
        n.mutable_header()->set_uid(1);
        n.mutable_msg()->add_text()->set_c("kept apart");
        n.mutable_msg()->mutable_font()->set_c(1);
    });
    ZTIMProtocol risk =
        notifyEnvelope([](Notify& n) { n.mutable_msg()->mutable_risk()->set_send_hint("s"); });
    ZTIMProtocol syncRisk;
    syncRisk.mutable_family_msg()->mutable_msg_sync_notify()->mutable_msg()->mutable_risk();
    ZTIMProtocol requestFont;
    requestFont.mutable_family_msg()->mutable_msg_request_req()->mutable_msg()->mutable_font();
    const std::vector<Case> cases = {
        {"font, notice", font, pb2xmpp_msg_msg_N},
        {"risk, notice", risk, pb2xmpp_msg_msg_N},
        {"risk, sync notice", syncRisk, pb2xmpp_msg_msg_sync_N},
        {"font, request", requestFont, pb2xmpp_msg_msg_request_R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        IMPacketHeader header;
        std::string body = "untouched";
        EXPECT_EQ(c.handler(c.envelope, header, body), kPb2XmppBadBody);
        EXPECT_EQ(body, "untouched");
        EXPECT_FALSE(header.hasParam("content-length"));
    }
}

TEST(Pb2XmppChatMsgTest, HeaderParameters) {
    const ChatConverted out = convert(notifyEnvelope([](Notify& n) {
                                          auto* h = n.mutable_header();
                                          for (uint64_t v : {1, 2, 3}) {
                                              h->add_ack2(v);
                                              h->add_at_uids(static_cast<uint32_t>(v));
                                              h->add_follow_uids(v);
                                          }
                                          h->set_unread_count(-1);
                                          h->set_waitack(0);
                                          h->set_addon("");
                                          h->set_sys_sess("line\r\nforged:1");
                                      }),
                                      pb2xmpp_msg_msg_N);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(
        packetText(out),
        "msg  N 0\r\nack2:1;2;3\r\naddon:\r\nat_uids:1,2,3\r\nfollow_uids:1,2,3\r\nmethod:msg_notify\r\n"
        "sys_sess:line  forged:1\r\nunread_count:-1\r\nwaitack:0\r\n\r\n");

    const ChatConverted empty =
        convert(notifyEnvelope([](Notify& n) { n.mutable_header(); }), pb2xmpp_msg_msg_N);
    EXPECT_EQ(packetText(empty), "msg  N 0\r\nmethod:msg_notify\r\n\r\n");
}

TEST(Pb2XmppChatMsgTest, NameCardHeadTypeFollowsTheMessageType) {
    ZTIMProtocol notify = notifyEnvelope(
        [](Notify& n) { n.mutable_msg()->add_text()->mutable_namecard()->mutable_head()->set_t("5 kb"); });
    EXPECT_EQ(convert(notify, pb2xmpp_msg_msg_N).body,
              R"(<msg><text><namecard><head t="5 kb" /></namecard></text></msg>)");

    ZTIMProtocol sync;
    sync.mutable_family_msg()
        ->mutable_msg_sync_notify()
        ->mutable_msg()
        ->add_text()
        ->mutable_namecard()
        ->mutable_head()
        ->set_t(5);
    EXPECT_EQ(convert(sync, pb2xmpp_msg_msg_sync_N).body,
              R"(<msg><text><namecard><head t="5" /></namecard></text></msg>)");
    ZTIMProtocol request;
    request.mutable_family_msg()
        ->mutable_msg_request_req()
        ->mutable_msg()
        ->add_text()
        ->mutable_namecard()
        ->mutable_head()
        ->set_t(5);
    EXPECT_EQ(convert(request, pb2xmpp_msg_msg_request_R).body,
              R"(<msg><text><namecard><head t="5" /></namecard></text></msg>)");
}

void checkGolden(const std::string& name, const std::string& text) {
    if (std::getenv("KO_UPDATE_GOLDENS")) {
        std::ofstream(kotest::sourcePath("tests/data/pb2xmpp/") + name, std::ios::binary) << text;
    }
    EXPECT_EQ(text, kotest::pb2xmppGolden(name)) << name;
}

TEST(Pb2XmppChatMsgTest, FullyPopulatedPacketsMatchTheirGoldens) {
    struct Case {
        const char* golden;
        ZTIMProtocol envelope;
        Pb2XmppHandler handler;
    };
    const std::vector<Case> cases = {
        {"msg_notify.golden",
         kotest::populatedChatEnvelope(FamilyMsg::MSG_NOTIFY, &FamilyMsg::mutable_msg_notify),
         pb2xmpp_msg_msg_N},
        {"msg_sync.golden",
         kotest::populatedChatEnvelope(FamilyMsg::MSG_SYNC_NOTIFY, &FamilyMsg::mutable_msg_sync_notify),
         pb2xmpp_msg_msg_sync_N},
        {"msg_request.golden",
         kotest::populatedChatEnvelope(FamilyMsg::MSG_REQUEST_REQ, &FamilyMsg::mutable_msg_request_req),
         pb2xmpp_msg_msg_request_R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const ChatConverted out = convert(c.envelope, c.handler);
        ASSERT_EQ(out.result, 0);
        checkGolden(c.golden, packetText(out));
    }
}

}  // namespace
}  // namespace kocore
