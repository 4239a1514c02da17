// The receive path's XML printer: golden layouts (classic and one-line), the
// escapes, quoting, attribute order, and agreement with the library's own
// printer wherever no character reference is involved.
#include "IMProtocol/receive/Pb2XmlPrinter.h"

#include "core/Pb2XmppGoldens.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

// Two top-level elements; the first holds an empty element, an element with a
// lone text, and an element mixing an element and a text.
void buildSample(TiXmlDocument& doc, const std::string& d) {
    auto* root = new TiXmlElement("root");
    root->SetAttribute(std::string("a"), std::string("0"));
    root->SetAttribute(std::string("b"), std::string("say \"hi\""));
    root->SetAttribute(std::string("c"), std::string("x&y<>'"));
    root->SetAttribute(std::string("d"), d);
    root->SetAttribute(std::string("a"), std::string("1"));  // replaced in place
    doc.LinkEndChild(root);
    root->LinkEndChild(new TiXmlElement("empty"));
    auto* only = new TiXmlElement("only");
    only->LinkEndChild(new TiXmlText("hello & bye"));
    root->LinkEndChild(only);
    auto* nested = new TiXmlElement("nested");
    nested->SetAttribute(std::string("k"), std::string("v"));
    nested->LinkEndChild(new TiXmlElement("leaf"));
    nested->LinkEndChild(new TiXmlText("plain text"));
    root->LinkEndChild(nested);
    doc.LinkEndChild(new TiXmlElement("second"));
}

std::string libraryPrint(const TiXmlDocument& doc, bool oneLine) {
    TiXmlPrinter printer;
    if (oneLine) {
        printer.SetIndent("");
        printer.SetLineBreak("");
    }
    doc.Accept(&printer);
    return printer.Str();
}

TEST(Pb2XmlPrinterTest, PrintsTheGoldenLayouts) {
    TiXmlDocument doc;
    buildSample(doc, std::string("\x01\x1F&#x41;|&#x"));
    EXPECT_EQ(Pb2XmlPrinter::print(doc), kotest::pb2xmppGolden("printer_default.golden"));
    EXPECT_EQ(Pb2XmlPrinter::printOneLine(doc), kotest::pb2xmppGolden("printer_one_line.golden"));
}

TEST(Pb2XmlPrinterTest, LayoutAgreesWithTheLibraryPrinterWithoutCharacterReferences) {
    TiXmlDocument doc;
    buildSample(doc, std::string("tab\there, nul \0 byte, high \xC3\xA9", 30));
    EXPECT_EQ(Pb2XmlPrinter::print(doc), libraryPrint(doc, false));
    EXPECT_EQ(Pb2XmlPrinter::printOneLine(doc), libraryPrint(doc, true));
}

TEST(Pb2XmlPrinterTest, EmptyDocumentPrintsNothing) {
    TiXmlDocument doc;
    EXPECT_EQ(Pb2XmlPrinter::print(doc), "");
    EXPECT_EQ(Pb2XmlPrinter::printOneLine(doc), "");
}

TEST(Pb2XmlPrinterTest, Escapes) {
    struct Case {
        const char* label;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"the five entities", "&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
        {"control bytes in upper-case hexadecimal", std::string("\x00\x0A\x1B", 3), "&#x00;&#x0A;&#x1B;"},
        {"0x20 and above unchanged", " ~\x7F\xFF", " ~\x7F\xFF"},
        {"a reference passes unchanged", "&#x41;&#x0a;", "&#x41;&#x0a;"},
        {"a reference without ';' is copied, its last byte read as usual", "a&#x4<", "a&#x4&lt;"},
        {"'&#x' at the very end", "&#x", "&#x"},
        {"'&#' alone is no reference", "&#1;", "&amp;#1;"},
        {"decimal reference is escaped", "&#65;", "&amp;#65;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out;
        Pb2XmlPrinter::encode(c.in, out);
        EXPECT_EQ(out, c.out);
    }
}

TEST(Pb2XmlPrinterTest, QuotesFollowTheValueNotItsEscapedForm) {
    TiXmlElement e("e");
    e.SetAttribute(std::string("q"), std::string("it's"));
    e.SetAttribute(std::string("dq"), std::string("a\"b"));
    EXPECT_EQ(Pb2XmlPrinter::printOneLine(e), "<e q=\"it&apos;s\" dq='a&quot;b' />");
}

}  // namespace
}  // namespace kocore
