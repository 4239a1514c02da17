// The config, cm and conntest families' text-to-envelope handlers, reached
// through the handler table: the opening of every key, header parameters and
// their encodings, the configuration answer's golden body with its wrapped
// groups and checks, and the connection test's opaque body.
#include "IMProtocol/send/Xmpp2PbConfigHandlers.h"

#include "core/Xmpp2PbFamilyTestKit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

using namespace familytest;
using ::testing::IsEmpty;

std::string configAck(const std::string& body, const std::string& params = "") {
    return packet("config", "A", "get_dynamic_config", params, body);
}

const FamilyConfig::GetDynamicConfigAck::Config& configOf(const Converted& r) {
    return r.envelope.family_config().get_dynamic_config_ack().config();
}

TEST(Xmpp2PbConfigHandlersTest, ReaderTablesMatchTheSchema) {
    EXPECT_THAT(xmpp2pb_config_reader_problems(), IsEmpty());
}

TEST(Xmpp2PbConfigHandlersTest, EveryKeyOpensTheEnvelopeWithItsFamilyAndMethodAlone) {
    struct Case {
        const char* command;
        const char* kind;
        const char* method;
        int family;
        std::string familyWire;  // the family message with nothing but its method type
    };
    const std::vector<Case> cases = {
        {"config", "R", "get_dynamic_config", ZTIMProtocol::CONFIG, "08 01"},
        {"config", "A", "get_dynamic_config", ZTIMProtocol::CONFIG, "08 02"},
        {"cm", "R", "typ", ZTIMProtocol::CM, "08 01"},
        {"cm", "A", "typ", ZTIMProtocol::CM, "08 02"},
        // The notice always carries its (here empty) body.
        {"conntest", "N", "tu", ZTIMProtocol::CONNTEST, "08 01 12 02 12 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.kind);
        for (const bool check : {true, false}) {
            const Converted r = convert(packet(c.command, c.kind, c.method, "retry:1\r\n"), check);
            EXPECT_EQ(r.rc, kXmpp2PbOk);
            EXPECT_EQ(r.envelope.family_type(), c.family);
            EXPECT_EQ(r.envelope.seq_id(), 7u);
            EXPECT_EQ(r.envelope.retry(), "1");
            const std::string family = c.family == ZTIMProtocol::CONFIG ? wireHex(r.envelope.family_config())
                                       : c.family == ZTIMProtocol::CM   ? wireHex(r.envelope.family_cm())
                                                                      : wireHex(r.envelope.family_conntest());
            EXPECT_EQ(family, c.familyWire);
        }
        EXPECT_EQ(convert(packet(c.command, c.kind, c.method, "nosuch:1\r\n")).rc, kXmpp2PbHeaderCheck);
        EXPECT_EQ(convert(packet(c.command, c.kind, c.method, "nosuch:1\r\n"), false).rc, kXmpp2PbOk);
    }
    // A parameter of another handler of the family is unknown here.
    EXPECT_EQ(convert(packet("cm", "A", "typ", "uid:1\r\n")).rc, kXmpp2PbHeaderCheck);
}

TEST(Xmpp2PbConfigHandlersTest, HeaderParametersKeepTheirWireTypes) {
    const Converted typ = convert(
        packet("cm", "R", "typ", "from:1\r\nsub_id:2\r\nsys_sess:s\r\nto:4294967295\r\ntype:5\r\nuid:6\r\n"));
    ASSERT_EQ(typ.rc, kXmpp2PbOk);
    expectMessage(typ.envelope.family_cm().typ_req(),
                  R"(header { from: 1 sub_id: 2 sys_sess: "s" to: 4294967295 type: 5 uid: 6 })");
    const Converted from = convert(packet("cm", "R", "typ", "from:1\r\n"));
    EXPECT_EQ(wireHex(from.envelope.family_cm().typ_req().header()), "0D 01 00 00 00");

    const Converted request =
        convert(packet("config", "R", "get_dynamic_config", "uid:12\r\nctag:\r\ncontent-length:0\r\n"));
    ASSERT_EQ(request.rc, kXmpp2PbOk);
    // An empty value is still a present value.
    expectMessage(request.envelope.family_config().get_dynamic_config_req(),
                  R"(header { uid: 12 ctag: "" })");

    const Converted answer = convert(configAck("", "code:200\r\nctag:t1\r\n"));
    expectMessage(answer.envelope.family_config().get_dynamic_config_ack(),
                  R"(header { code: 200 ctag: "t1" })");
}

TEST(Xmpp2PbConfigHandlersTest, GoldenConfigurationConvertsEveryGroup) {
    const Converted r = convert(configAck(dataFile("config_all.xml"), "code:0\r\n"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(r.envelope.family_config().get_dynamic_config_ack(),
                  "header { code: 0 }\n" + dataFile("config_all.ack.txtpb"));
    EXPECT_EQ(configOf(r).groupfile().max_file_size(), 8589934592ull);

    // Groups are read wherever "config" stands among the top-level elements.
    const Converted later = convert(configAck(R"(<x/><config><file_forward max_count="5"/></config>)"));
    ASSERT_EQ(later.rc, kXmpp2PbOk);
    expectMessage(configOf(later), "file_forward { max_count: 5 }");
    // An empty "config" is a present, empty configuration.
    const Converted empty = convert(configAck("<config/>"));
    EXPECT_TRUE(empty.envelope.family_config().get_dynamic_config_ack().has_config());
    EXPECT_EQ(configOf(empty).ByteSizeLong(), 0u);
}

TEST(Xmpp2PbConfigHandlersTest, VisibleIsTrueOnlyForTheWordTrue) {
    struct Case {
        const char* value;
        bool visible;
    };
    for (const Case& c : std::vector<Case>{
             {"true", true}, {"TRUE", true}, {"tRuE", true}, {"1", false}, {"yes", false}, {"", false}}) {
        SCOPED_TRACE(c.value);
        const Converted r = convert(
            configAck(std::string(R"(<config><voiceconfig visible=")") + c.value + R"("/></config>)"));
        ASSERT_EQ(r.rc, kXmpp2PbOk);
        ASSERT_TRUE(configOf(r).voiceconfig().has_visible());
        EXPECT_EQ(configOf(r).voiceconfig().visible(), c.visible);
    }
}

TEST(Xmpp2PbConfigHandlersTest, WrappedGroupsAndRepeatedGroupsUnderTheCheck) {
    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"media without forward", "<config><media/></config>", kXmpp2PbOk},
        {"media with a foreign child", "<config><media><x/></media></config>", kXmpp2PbChildCheck},
        {"media with an attribute", R"(<config><media a="1"><forward/></media></config>)",
         kXmpp2PbAttributeCheck},
        {"two forwards", "<config><media><forward/><forward/></media></config>", kXmpp2PbChildCheck},
        {"menu with an unread attribute", R"(<config><menuConfig><menu x="1"/></menuConfig></config>)",
         kXmpp2PbAttributeCheck},
        {"repeated group", R"(<config><file_forward max_count="1"/><file_forward/></config>)",
         kXmpp2PbChildCheck},
        {"unknown group", "<config><mchat/><nosuch/></config>", kXmpp2PbChildCheck},
        {"config attribute", R"(<config v="1"/>)", kXmpp2PbAttributeCheck},
        {"child of a group", "<config><mchat><x/></mchat></config>", kXmpp2PbChildCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(configAck(c.body)).rc, c.rc);
        EXPECT_EQ(convert(configAck(c.body), false).rc, kXmpp2PbOk);
    }
    EXPECT_FALSE(configOf(convert(configAck("<config><media/></config>"))).has_media());
    EXPECT_FALSE(configOf(convert(configAck("<config><menuConfig><x/></menuConfig></config>"), false))
                     .has_menuconfig());
    // Only the first of a repeated group is read.
    const Converted repeated = convert(
        configAck(R"(<config><file_forward max_count="1"/><file_forward max_count="2"/></config>)"), false);
    expectMessage(configOf(repeated), "file_forward { max_count: 1 }");
}

TEST(Xmpp2PbConfigHandlersTest, MalformedBodiesFailAndEmptyOnesAreNotParsed) {
    EXPECT_EQ(convert(configAck("<config>"), false).rc, kXmpp2PbBadXml);
    EXPECT_EQ(convert(configAck("<config>"), true, 0).rc, kXmpp2PbOk);
    EXPECT_EQ(convert(configAck("<config/>"), false, -1).rc, kXmpp2PbNegativeLength);
    // Requests ignore their body entirely.
    EXPECT_EQ(convert(packet("cm", "R", "typ", "", "<x")).rc, kXmpp2PbOk);
    EXPECT_EQ(convert(packet("config", "R", "get_dynamic_config", "", "<x")).rc, kXmpp2PbOk);
}

TEST(Xmpp2PbConfigHandlersTest, ConnectionTestBodiesAreCopiedWhole) {
    const std::string bytes("\x00\x01\x00<not xml>\x00", 13);
    const Converted r = convert(packet("conntest", "N", "tu", "sys_sess:abc\r\n", bytes));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    EXPECT_EQ(r.envelope.family_conntest().tu_notify().header().sys_sess(), "abc");
    EXPECT_EQ(r.envelope.family_conntest().tu_notify().binary_data(), bytes);

    const Converted empty = convert(packet("conntest", "N", "tu"));
    ASSERT_EQ(empty.rc, kXmpp2PbOk);
    EXPECT_TRUE(empty.envelope.family_conntest().tu_notify().has_binary_data());
    EXPECT_EQ(convert(packet("conntest", "N", "tu", "", "x"), false, -1).rc, kXmpp2PbNegativeLength);
}

}  // namespace
}  // namespace kocore
