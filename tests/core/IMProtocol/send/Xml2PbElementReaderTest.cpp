// The table-driven element reader over the message family's schema: the
// default mapping by field name and type, single and repeated children, the
// element check's order, each kind of rule, header parameters into a lazily
// created message, and body parsing results.
#include "IMProtocol/send/Xml2PbElementReader.h"

#include "IMProtocol/send/PbMessageSlot.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kocore {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Rule = Xml2PbFieldRule;
using Msg = FamilyMsg::MsgRequestReq::Msg;
using ReqHeader = FamilyMsg::MsgRequestReq::Header;

// Parses `xml` and reads its first element into `message` with `reader`.
int readXml(const Xml2PbElementReader& reader, const std::string& xml, google::protobuf::Message& message,
            bool check = true) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    EXPECT_FALSE(doc.Error()) << xml;
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root) return 99;
    return reader.readElement(*root, message, check);
}

IMPacketHeader headerWith(const std::string& params) {
    const std::string text = "msg 1.0 R 1\r\n" + params + "\r\n";
    IMPacketHeader header;
    unsigned consumed = 0;
    EXPECT_EQ(header.parse(text.data(), static_cast<unsigned>(text.size()), consumed), 0) << text;
    return header;
}

const Xml2PbElementReader& msgReader() {
    static const Xml2PbElementReader reader(*Msg::descriptor());
    return reader;
}

TEST(Xml2PbElementReaderTest, AttributesFillTheFieldsOfTheSameNameConvertedByType) {
    Msg msg;
    ASSERT_EQ(
        readXml(msgReader(),
                R"(<msg><font c="7" b="x" n="" ul=" 42abc" cs="-1"/>)"
                R"(<img o_size="8589934592" o_t="text &#0;kept" w="9"><thumb thumbdata="a&#0;b"/></img>)"
                R"(<text><contents><url><selector><app_container w_max="tRUe" w_min_w="3"/></selector>)"
                R"(<selector><app_container w_max="1"/></selector></url></contents></text></msg>)",
                msg),
        kXmpp2PbOk);
    const Msg::Font& font = msg.font();
    EXPECT_EQ(font.c(), 7u);
    EXPECT_TRUE(font.has_b());  // not a number: present with 0
    EXPECT_EQ(font.b(), 0u);
    EXPECT_TRUE(font.has_n());  // empty text: present and empty
    EXPECT_EQ(font.n(), "");
    EXPECT_EQ(font.ul(), 42u);
    EXPECT_EQ(font.cs(), 4294967295u);
    EXPECT_FALSE(font.has_i());
    EXPECT_FALSE(font.has_s());

    ASSERT_EQ(msg.img_size(), 1);
    EXPECT_EQ(msg.img(0).o_size(), 8589934592ull);
    EXPECT_EQ(msg.img(0).o_t(), std::string("text \0kept", 10));
    EXPECT_EQ(msg.img(0).thumb().thumbdata(), std::string("a\0b", 3));
    EXPECT_EQ(msg.img(0).w(), 9u);

    const auto& selectors = msg.text(0).contents().url(0).selector();
    ASSERT_EQ(selectors.size(), 2);
    EXPECT_TRUE(selectors[0].app_container().w_max());
    EXPECT_EQ(selectors[0].app_container().w_min_w(), 3u);
    EXPECT_TRUE(selectors[1].app_container().has_w_max());
    EXPECT_FALSE(selectors[1].app_container().w_max());

    // Position fields are never read by the default mapping.
    Msg positions;
    EXPECT_EQ(readXml(msgReader(), R"(<msg><font c_index="1"/></msg>)", positions), kXmpp2PbAttributeCheck);
    EXPECT_FALSE(positions.font().has_c_index());
    EXPECT_FALSE(positions.has_font_index());
}

TEST(Xml2PbElementReaderTest, SingleChildrenAreReadOnceRepeatedOnesInEveryOccurrence) {
    const std::string xml =
        R"(<msg><text><voice fid="1"/><voice fid="2"/><contents><text c="a"/><at uid="5"/><text c="b"/>)"
        R"(<text c="c"/><atall/></contents></text><text/></msg>)";
    Msg checked;
    EXPECT_EQ(readXml(msgReader(), xml, checked), kXmpp2PbChildCheck);  // the second voice

    Msg msg;
    ASSERT_EQ(readXml(msgReader(), xml, msg, false), kXmpp2PbOk);
    ASSERT_EQ(msg.text_size(), 2);
    EXPECT_EQ(msg.text(0).voice().fid(), "1");
    const Msg::Text::Contents& contents = msg.text(0).contents();
    ASSERT_EQ(contents.text_size(), 3);
    EXPECT_EQ(contents.text(0).c(), "a");
    EXPECT_EQ(contents.text(1).c(), "b");
    EXPECT_EQ(contents.text(2).c(), "c");
    EXPECT_EQ(contents.at(0).uid(), 5u);
    EXPECT_TRUE(contents.has_atall());  // an empty element makes its message present
    EXPECT_EQ(msg.text(1).ByteSizeLong(), 0u);
}

TEST(Xml2PbElementReaderTest, CheckComparesChildrenBeforeAttributesAndChildrenBeforeParents) {
    struct Case {
        const char* label;
        const char* xml;
        int checked;
    };
    const std::vector<Case> cases = {
        {"well-formed", R"(<msg><face n="a"/><!-- note --><text c="b">some words</text></msg>)", kXmpp2PbOk},
        {"unknown attribute", R"(<msg><face bad="1"/></msg>)", kXmpp2PbAttributeCheck},
        {"children counted first", R"(<msg><face bad="1"><x/></face></msg>)", kXmpp2PbChildCheck},
        {"root attribute", R"(<msg a="1"/>)", kXmpp2PbAttributeCheck},
        {"unlisted child of the root", R"(<msg><zz/></msg>)", kXmpp2PbChildCheck},
        {"a child is checked before its parent", R"(<msg><zz/><face bad="1"/></msg>)",
         kXmpp2PbAttributeCheck},
        {"siblings in field order, not document order", R"(<msg><img><zz/></img><font bad="1"/></msg>)",
         kXmpp2PbAttributeCheck},
        {"misspelt child deep down", R"(<msg><text><todomsg><creatr/></todomsg></text></msg>)",
         kXmpp2PbChildCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Msg checked;
        EXPECT_EQ(readXml(msgReader(), c.xml, checked), c.checked);
        Msg unchecked;
        EXPECT_EQ(readXml(msgReader(), c.xml, unchecked, false), kXmpp2PbOk);
    }
}

TEST(Xml2PbElementReaderTest, RulesIgnoreCountRenameAndTransform) {
    static const Xml2PbElementReader reader(
        *Msg::descriptor(), {Rule::ignored("face"), Rule::countedOnly("text.apns"),
                             Rule::renamed("font", "typeface"), Rule::renamed("text.c", "content"),
                             Rule::transformed(
                                 "text.cf", +[](const std::string& text) { return "<" + text + ">"; })});
    EXPECT_THAT(reader.problems(), IsEmpty());

    Msg msg;
    ASSERT_EQ(
        readXml(reader, R"(<msg><typeface c="1"/><text content="hi" cf="x" apns="dropped"/></msg>)", msg),
        kXmpp2PbOk);
    EXPECT_EQ(msg.font().c(), 1u);
    EXPECT_EQ(msg.text(0).c(), "hi");
    EXPECT_EQ(msg.text(0).cf(), "<x>");
    EXPECT_FALSE(msg.text(0).has_apns());

    Msg ignored;
    EXPECT_EQ(readXml(reader, R"(<msg><face n="a"/></msg>)", ignored), kXmpp2PbChildCheck);
    EXPECT_EQ(readXml(reader, R"(<msg><font c="1"/></msg>)", ignored), kXmpp2PbChildCheck);  // renamed away
    EXPECT_EQ(ignored.face_size(), 0);
}

TEST(Xml2PbElementReaderTest, NameMapsTurnNamesIntoNumbersAndRefuseUnknownNamesWithoutTheCheck) {
    static const Xml2PbNameMap colours = {{"red", 1}, {"blue", 2}};
    static const Xml2PbElementReader reader(*Msg::descriptor(), {Rule::named("font.c", colours)});
    struct Case {
        const char* value;
        int result;
        uint32_t c;
    };
    for (const Case& c : std::vector<Case>{
             {"blue", kXmpp2PbOk, 2}, {"Blue", kXmpp2PbUnknownName, 0}, {"", kXmpp2PbUnknownName, 0}}) {
        SCOPED_TRACE(c.value);
        Msg msg;
        EXPECT_EQ(readXml(reader, std::string(R"(<msg><font c=")") + c.value + R"("/></msg>)", msg, false),
                  c.result);
        EXPECT_EQ(msg.font().c(), c.c);
    }

    // A repeated field looks up every piece, empty ones included; an enumeration takes the value.
    static const Xml2PbNameMap methods = {{"request", FamilyMsg::MSG_REQUEST_REQ}};
    static const Xml2PbElementReader familyReader(*FamilyMsg::descriptor(),
                                                  {Rule::named("method_type", methods)});
    static const Xml2PbElementReader headerReader(*ReqHeader::descriptor(), {Rule::named("ack2", colours)});
    FamilyMsg family;
    int consumed = 0;
    PbMessageSlot familySlot(family);
    EXPECT_EQ(familyReader.readHeader(headerWith("method_type:request\r\n"), familySlot, consumed),
              kXmpp2PbOk);
    EXPECT_EQ(family.method_type(), FamilyMsg::MSG_REQUEST_REQ);

    PbMessageSlot headerSlot(family, {"msg_request_req", "header"});
    EXPECT_EQ(headerReader.readHeader(headerWith("ack2:red;blue;red\r\n"), headerSlot, consumed), kXmpp2PbOk);
    EXPECT_THAT(family.msg_request_req().header().ack2(), ElementsAre(1u, 2u, 1u));
    ReqHeader fresh;
    PbMessageSlot freshSlot(fresh);
    EXPECT_EQ(headerReader.readHeader(headerWith("ack2:red;\r\n"), freshSlot, consumed), kXmpp2PbUnknownName);
    EXPECT_EQ(consumed, 3);
}

TEST(Xml2PbElementReaderTest, ListsSplitAtTheirSeparatorAndSkipOrKeepEmptyPieces) {
    static const Xml2PbElementReader defaults(*ReqHeader::descriptor());
    static const Xml2PbElementReader semicolons(*ReqHeader::descriptor(), {Rule::list("ack2", ';')});
    static const Xml2PbElementReader keeping(*ReqHeader::descriptor(), {Rule::list("ack2", ';', true)});
    struct Case {
        const char* label;
        const Xml2PbElementReader* reader;
        const char* value;
        std::vector<uint64_t> ack2;
    };
    const std::vector<Case> cases = {
        {"comma by default", &defaults, ",7,,8,", {7, 8}},
        {"semicolons are no separator by default", &defaults, "7;8", {7}},
        {"semicolon rule", &semicolons, ";7;;8;", {7, 8}},
        {"kept empties convert to 0", &keeping, "7;;8", {7, 0, 8}},
        {"the empty text kept", &keeping, "", {0}},
        {"a piece that is no number", &semicolons, "x;9", {0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReqHeader header;
        PbMessageSlot slot(header);
        int consumed = 0;
        EXPECT_EQ(c.reader->readHeader(headerWith(std::string("ack2:") + c.value + "\r\n"), slot, consumed),
                  kXmpp2PbOk);
        EXPECT_EQ(consumed, 1);
        EXPECT_EQ(std::vector<uint64_t>(header.ack2().begin(), header.ack2().end()), c.ack2);
    }
}

TEST(Xml2PbElementReaderTest, WrappedItemsFlattenIntoOneListAndWrappersAreChecked) {
    static const Xml2PbElementReader reader(
        *Msg::descriptor(), {Rule::wrapped("text.todomsg.recipients", "recipients", "recipient"),
                             Rule::wrapped("font", "fonts", "font")});
    Msg msg;
    ASSERT_EQ(readXml(reader,
                      R"(<msg><text><todomsg><recipients><recipient uid="1"/></recipients><creator/>)"
                      R"(<recipients/><recipients><recipient uid="2"/><recipient uid="3"/></recipients>)"
                      R"(</todomsg></text><fonts><font c="4"/></fonts></msg>)",
                      msg),
              kXmpp2PbOk);
    const auto& recipients = msg.text(0).todomsg().recipients();
    ASSERT_EQ(recipients.size(), 3);
    EXPECT_EQ(recipients[0].uid(), 1u);
    EXPECT_EQ(recipients[1].uid(), 2u);
    EXPECT_EQ(recipients[2].uid(), 3u);
    EXPECT_EQ(msg.font().c(), 4u);

    struct Case {
        const char* label;
        const char* xml;
        int result;
    };
    const std::vector<Case> cases = {
        {"attribute on a wrapper", R"(<msg><text><todomsg><recipients a="1"/></todomsg></text></msg>)",
         kXmpp2PbAttributeCheck},
        {"foreign child in a wrapper",
         R"(<msg><text><todomsg><recipients><uid/></recipients></todomsg></text></msg>)", kXmpp2PbChildCheck},
        {"bare item outside a wrapper", R"(<msg><text><todomsg><recipient/></todomsg></text></msg>)",
         kXmpp2PbChildCheck},
        {"second item of a single wrapped field", R"(<msg><fonts><font/><font/></fonts></msg>)",
         kXmpp2PbChildCheck},
        {"an item is checked before its wrapper",
         R"(<msg><text><todomsg><recipients a="1"><recipient><x/></recipient></recipients></todomsg></text></msg>)",
         kXmpp2PbChildCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Msg failed;
        EXPECT_EQ(readXml(reader, c.xml, failed), c.result);
    }

    Msg emptyWrapper;
    ASSERT_EQ(readXml(reader, R"(<msg><fonts/></msg>)", emptyWrapper), kXmpp2PbOk);
    EXPECT_FALSE(emptyWrapper.has_font());  // a wrapper creates nothing by itself
}

TEST(Xml2PbElementReaderTest, PositionsAreTheChildsPlaceAmongAllElementsOfItsParent) {
    static const Xml2PbElementReader reader(*Msg::descriptor(), {Rule::positionsOf("")});
    Msg msg;
    ASSERT_EQ(readXml(reader, R"(<msg><x/><text/><!-- c --><font/><img/>words<text/></msg>)", msg, false),
              kXmpp2PbOk);
    EXPECT_EQ(msg.font_index(), 2u);
    EXPECT_THAT(msg.text_index(), ElementsAre(1u, 4u));
    EXPECT_THAT(msg.img_index(), ElementsAre(3u));
    EXPECT_FALSE(msg.text(0).has_c_index());  // only the positioned message's own fields
}

TEST(Xml2PbElementReaderTest, ContentRulesReadTheFirstTextOrElementChildPastComments) {
    static const Xml2PbElementReader reader(*ReqHeader::descriptor(),
                                            {Rule::fromContent("ack2", ';'), Rule::fromContent("addon")});
    struct Case {
        const char* label;
        const char* xml;
        int rc;
        std::vector<uint64_t> ack2;
        bool addon;
    };
    const std::vector<Case> cases = {
        {"ids after a comment", "<h><!-- ids -->1;2;;3<!-- end --></h>", kXmpp2PbOk, {1, 2, 3}, true},
        {"no content", "<h><!-- nothing --></h>", kXmpp2PbOk, {}, false},
        {"an element's value is its name, and it is still a child",
         "<h><x/></h>",
         kXmpp2PbChildCheck,
         {0},
         true},
        {"content is no attribute", "<h addon=\"a\">5</h>", kXmpp2PbAttributeCheck, {5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReqHeader header;
        EXPECT_EQ(readXml(reader, c.xml, header), c.rc);
        EXPECT_EQ(std::vector<uint64_t>(header.ack2().begin(), header.ack2().end()), c.ack2);
        EXPECT_EQ(header.has_addon(), c.addon);
    }
}

TEST(Xml2PbElementReaderTest, ProblemsNameRulesThatMatchNoField) {
    const Xml2PbElementReader reader(*Msg::descriptor(),
                                     {Rule::countedOnly("text.apns"), Rule::countedOnly("text.apn"),
                                      Rule::positionsOf("txt"), Rule::ignored("font.c_index")});
    EXPECT_THAT(reader.problems(), ElementsAre("no field at text.apn", "no message at txt"));
    EXPECT_EQ(reader.root().full_name(), "FamilyMsg.MsgRequestReq.Msg");
}

TEST(Xml2PbElementReaderTest, Unsigned32RulesKeepTheBitsOfAnUnsignedTextInASignedField) {
    using Contact = FamilyQuery::BatchGetDiffMsgsAck::Contact;
    static const Xml2PbElementReader plain(*Contact::descriptor());
    static const Xml2PbElementReader bits(*Contact::descriptor(), {Rule::unsigned32("chat_type")});
    EXPECT_THAT(bits.problems(), IsEmpty());
    struct Case {
        const char* text;
        int32_t plain;
        int32_t bits;
    };
    const std::vector<Case> cases = {
        {"4294967295", INT32_MAX, -1},
        {"2147483648", INT32_MAX, INT32_MIN},
        {"-1", -1, -1},
        {"7", 7, 7},
        {"x", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string xml = std::string(R"(<contact chat_type=")") + c.text + R"("/>)";
        Contact a;
        Contact b;
        ASSERT_EQ(readXml(plain, xml, a), 0);
        ASSERT_EQ(readXml(bits, xml, b), 0);
        EXPECT_EQ(a.chat_type(), c.plain);
        EXPECT_EQ(b.chat_type(), c.bits);
    }
    const Xml2PbElementReader misplaced(*Contact::descriptor(), {Rule::unsigned32("chat_id")});
    EXPECT_THAT(misplaced.problems(),
                ElementsAre("unsigned 32-bit reading of a field not signed 32-bit at chat_id"));
}

TEST(Xml2PbElementReaderTest, HeaderParametersCreateTheTargetOnlyWhenAValueIsStored) {
    static const Xml2PbElementReader reader(
        *ReqHeader::descriptor(), {Rule::countedOnly("sys_sess"), Rule::renamed("addon", "add-on")});
    struct Case {
        const char* label;
        const char* params;
        int consumed;
        bool created;
    };
    const std::vector<Case> cases = {
        {"counted only", "sys_sess:abc\r\n", 1, false},
        {"a list without pieces", "at_uids:,,\r\n", 1, false},
        {"parameters of no field", "method:msg_request\r\nunknown:1\r\n", 0, false},
        {"field names are not parameter names once renamed", "addon:x\r\n", 0, false},
        {"renamed parameter", "add-on:x\r\n", 1, true},
        {"empty value", "uid:\r\n", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FamilyMsg family;
        PbMessageSlot slot(family, {"msg_request_req", "header"});
        int consumed = 0;
        EXPECT_EQ(reader.readHeader(headerWith(c.params), slot, consumed), kXmpp2PbOk);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(slot.created(), c.created);
        EXPECT_EQ(family.has_msg_request_req(), c.created);
        EXPECT_EQ(family.msg_request_req().has_header(), c.created);
    }
}

TEST(Xml2PbElementReaderTest, ReadBodyParsesTheStatedBytesUpToANul) {
    static const Xml2PbElementReader reader(*FamilyMsg::MsgRequestReq::descriptor(),
                                            {Rule::ignored("header")});
    struct Case {
        const char* label;
        std::string body;
        int length;
        int result;
        bool msg;
    };
    const std::string nul("<msg/>\0<unclosed", 16);
    const std::vector<Case> cases = {
        {"negative length", "<msg/>", -1, kXmpp2PbNegativeLength, false},
        {"no body", "", 0, kXmpp2PbOk, false},
        {"white space only", "  \r\n", 4, kXmpp2PbBadXml, false},
        {"not well-formed", "<msg>", 5, kXmpp2PbBadXml, false},
        {"other top-level elements ignored, even malformed ones", "<a b='1'><c/></a><msg/>", 23, kXmpp2PbOk,
         true},
        {"the length ends the body", "<msg/><", 6, kXmpp2PbOk, true},
        {"a NUL ends the body", nul, 16, kXmpp2PbOk, true},
        {"no msg element", "<other/>", 8, kXmpp2PbOk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FamilyMsg family;
        PbMessageSlot slot(family, {"msg_request_req"});
        EXPECT_EQ(reader.readBody(c.body.data(), c.length, slot, true), c.result);
        EXPECT_EQ(family.msg_request_req().has_msg(), c.msg);
        EXPECT_EQ(family.has_msg_request_req(), c.msg);
    }
}

TEST(Xml2PbElementReaderTest, SlotsOfInvalidPathsHoldNothingAndReadersLeaveThemAlone) {
    FamilyMsg family;
    for (const auto& slot :
         {PbMessageSlot(family, {"msg_request_req", "headr"}), PbMessageSlot(family, {"method_type"}),
          PbMessageSlot(family, {}), PbMessageSlot(family, {"msg_cancel_req", "msg_cancel"})}) {
        PbMessageSlot copy = slot;
        EXPECT_EQ(copy.type(), nullptr);
        EXPECT_EQ(copy.get(), nullptr);
    }
    static const Xml2PbElementReader reader(*ReqHeader::descriptor());
    PbMessageSlot wrongType(family, {"msg_cancel_req", "header"});
    int consumed = 0;
    EXPECT_EQ(reader.readHeader(headerWith("uid:1\r\n"), wrongType, consumed), kXmpp2PbOk);
    EXPECT_EQ(consumed, 0);
    EXPECT_FALSE(family.has_msg_cancel_req());

    PbMessageSlot valid(family, {"msg_request_req", "header"});
    EXPECT_EQ(valid.type(), ReqHeader::descriptor());
    EXPECT_FALSE(valid.created());
    EXPECT_EQ(valid.get(), family.mutable_msg_request_req()->mutable_header());
    EXPECT_TRUE(family.has_msg_request_req());
}

}  // namespace
}  // namespace kocore
