// The XML element helpers the modules read and write bodies with.
#include "Biz/IMS/XmlElement.h"

#include <gtest/gtest.h>

namespace {

using ko::XmlElement;

XmlElement parse(std::string_view xml) {
    auto element = XmlElement::elementFromString(xml);
    EXPECT_TRUE(element) << xml;
    return element.value_or(XmlElement());
}

TEST(XmlElementTest, GettersWithDefaultsTakeTheDefaultOnlyWhenTheAttributeIsAbsent) {
    const XmlElement e =
        parse(R"(<r n="42x" e="" neg="-7" big="9999999999" t="true" y="Yes" z="0" f="1.5" s="text"/>)");
    EXPECT_EQ(e.attributeIntValueForName("missing", 7), 7);
    EXPECT_EQ(e.attributeIntValueForName("e", 7), 0);
    EXPECT_EQ(e.attributeIntValueForName("n", 7), 42);
    EXPECT_EQ(e.attributeIntValueForName("neg"), -7);
    EXPECT_EQ(e.attributeIntValueForName("missing"), 0);
    EXPECT_EQ(e.attributeIntValueForName("big"), 2147483647);
    EXPECT_EQ(e.attributelonglongValueForName("big", 0), 9999999999);
    EXPECT_EQ(e.attributelonglongValueForName("missing", -1), -1);
    EXPECT_EQ(e.attributeNumberIntValueForName("big"), 9999999999);
    EXPECT_EQ(e.attributeNumberLonglongValueForName("missing", 5), 5);
    EXPECT_TRUE(e.attributeBoolValueForName("t"));
    EXPECT_TRUE(e.attributeBoolValueForName("y"));
    EXPECT_FALSE(e.attributeBoolValueForName("z"));
    EXPECT_FALSE(e.attributeBoolValueForName("missing"));
    EXPECT_TRUE(e.attributeBoolValueForName("missing", true));
    EXPECT_FALSE(e.attributeBoolValueForName("e", true));
    EXPECT_TRUE(e.attributeNumberBoolValueForName("t"));
    EXPECT_DOUBLE_EQ(e.attributeDoubleValueForName("f"), 1.5);
    EXPECT_FLOAT_EQ(e.attributeFloatValueForName("f"), 1.5f);
    EXPECT_DOUBLE_EQ(e.attributeDoubleValueForName("missing", 2.5), 2.5);
    EXPECT_DOUBLE_EQ(e.attributeDoubleValueForName("s", 2.5), 0.0);
    EXPECT_EQ(e.attributeStringValueForName("s"), "text");
    EXPECT_EQ(e.attributeStringValueForName("missing"), std::nullopt);
    EXPECT_EQ(e.attributeStringValueForName("missing", "d"), "d");
    EXPECT_EQ(e.attributeStringValueForName("e", "d"), "");
}

TEST(XmlElementTest, IntArraySplitsAndReadsEachPiece) {
    const XmlElement e = parse(R"(<r ids="1,2,x" one="5" empty="" sep="3;;4"/>)");
    EXPECT_EQ(e.attributeIntArray("ids", ","), (std::vector<std::int64_t>{1, 2, 0}));
    EXPECT_EQ(e.attributeIntArray("one", ","), (std::vector<std::int64_t>{5}));
    EXPECT_TRUE(e.attributeIntArray("empty", ",").empty());
    EXPECT_TRUE(e.attributeIntArray("missing", ",").empty());
    EXPECT_EQ(e.attributeIntArray("sep", ";;"), (std::vector<std::int64_t>{3, 4}));
}

TEST(XmlElementTest, SubElementAttributeMatchesTheChildIgnoringCaseAndAnswersEmptyText) {
    const XmlElement e = parse(R"(<r><IP v="10.0.0.1"/><ip v="second"/><port/></r>)");
    EXPECT_EQ(e.attributeStringValueForNameFromSubElement("ip", "v"), "10.0.0.1");
    EXPECT_EQ(e.attributeStringValueForNameFromSubElement("port", "v"), "");
    EXPECT_EQ(e.attributeStringValueForNameFromSubElement("none", "v"), "");
    EXPECT_EQ(e.attributeStringValueForNameFromSubElement("ip", ""), "");
}

TEST(XmlElementTest, CompactTextUsesShortEmptyElementsAndSurvivesAParse) {
    XmlElement acks = XmlElement::elementWithName("acks");
    EXPECT_EQ(acks.compactXMLString(), "<acks/>");
    XmlElement ack = acks.addChild("ack");
    ack.addAttributeWithName("id", "17");
    ack.addAttributeWithName("text", "a\"b<c>&d\ne\tf");
    acks.addChild("note").setStringValue("x < y & z");
    const std::string text = acks.compactXMLString();
    EXPECT_EQ(text,
              "<acks><ack id=\"17\" text=\"a&quot;b&lt;c&gt;&amp;d&#10;e&#9;f\"/><note>x &lt; y &amp; "
              "z</note></acks>");
    const XmlElement back = parse(text);
    EXPECT_EQ(back.elementForName("ack")->attributeStringValueForName("text"), "a\"b<c>&d\ne\tf");
    EXPECT_EQ(back.elementForName("note")->stringValue(), "x < y & z");
    EXPECT_EQ(back.compactXMLString(), text);
    EXPECT_EQ(back.prettyXMLString(),
              "<acks>\n    <ack id=\"17\" text=\"a&quot;b&lt;c&gt;&amp;d&#10;e&#9;f\"/>\n"
              "    <note>x &lt; y &amp; z</note>\n</acks>");
}

TEST(XmlElementTest, ChildrenAndNamespacesResolveThroughAncestors) {
    XmlElement query = XmlElement::elementWithName("query", "urn:a");
    EXPECT_EQ(query.xmlns(), "urn:a");
    query.addNamespaceWithPrefix("p", "urn:p");
    query.addChild("item").addAttributeWithName("n", "1");
    query.addChild("p:item").addAttributeWithName("n", "2");
    EXPECT_EQ(query.compactXMLString(),
              R"(<query xmlns="urn:a" xmlns:p="urn:p"><item n="1"/><p:item n="2"/></query>)");
    EXPECT_EQ(query.elementForName("item", "urn:a")->attributeIntValueForName("n"), 1);
    EXPECT_EQ(query.elementForName("item", "urn:p")->attributeIntValueForName("n"), 2);
    EXPECT_FALSE(query.elementForName("item", "urn:other"));
    EXPECT_EQ(query.elementForName("p:item")->localName(), "item");
    EXPECT_EQ(query.namespaceStringValueForPrefix("p"), "urn:p");
    EXPECT_EQ(query.namespaceStringValueForPrefix("q"), std::nullopt);
    EXPECT_EQ(query.namespaceStringValueForPrefix("q", "none"), "none");
    EXPECT_EQ(query.elementForName("item")->xmlns(), "urn:a");
    EXPECT_EQ(query.elementsForName("item").size(), 1u);
    EXPECT_EQ(query.children().size(), 2u);
    EXPECT_FALSE(XmlElement::elementWithName("plain").xmlns());
}

TEST(XmlElementTest, AttributesAsDictionaryKeepsDocumentOrder) {
    const XmlElement e = parse(R"(<r b="2" a="1"/>)");
    EXPECT_EQ(e.attributesAsDictionary().dump(), R"({"b":"2","a":"1"})");
}

TEST(XmlElementTest, BrokenTextGivesNothingAndANullElementAnswersAbsent) {
    for (const char* text : {"", "<a>", "<a></b>", "text only", "<a x=1/>"})
        EXPECT_FALSE(XmlElement::elementFromString(text)) << text;
    const XmlElement null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.attributeIntValueForName("x", 3), 3);
    EXPECT_FALSE(null.elementForName("x"));
    EXPECT_EQ(null.compactXMLString(), "");
}

TEST(XmlElementTest, ChildHandlesKeepTheirDocumentAlive) {
    std::optional<XmlElement> child;
    {
        const XmlElement root = parse(R"(<r><c v="kept"/></r>)");
        child = root.elementForName("c");
    }
    EXPECT_EQ(child->attributeStringValueForName("v"), "kept");
}

}  // namespace
