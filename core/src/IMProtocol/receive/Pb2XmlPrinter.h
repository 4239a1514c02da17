// The XML printer of the envelope-to-text handlers, over a TinyXML document.
//
// The text packet's readers expect TinyXML's classic layout and escaping, and
// some builds of the library escape "&" even where it starts a character
// reference, so the printing is done here: no declaration; each element on a
// line of its own, indented per level; " />" for an element without
// children; a lone text child on the start tag's line; attributes in the
// order set, a value holding '"' delimited by single quotes; "&amp;",
// "&lt;", "&gt;", "&quot;", "&apos;", bytes below 0x20 as "&#xNN;" (upper-case
// hexadecimal), and a reference that already begins with "&#x" copied up to
// its ";". A plain value: one thread at a time.
//
// Thread affinity: none; a value used by one thread at a time.
#pragma once

#include <string>
#include <string_view>

#include <tinyxml.h>

namespace kocore {

class Pb2XmlPrinter : public TiXmlVisitor {
public:
    // The default layout: four blanks per level, "\n" after every line.
    Pb2XmlPrinter() = default;
    Pb2XmlPrinter(std::string indent, std::string lineBreak)
        : m_indent(std::move(indent)), m_lineBreak(std::move(lineBreak)) {}

    // Prints `node` and everything below it and returns the text; an empty
    // document gives the empty text.
    static std::string print(const TiXmlNode& node);
    // The same on one line: no indentation, no line breaks.
    static std::string printOneLine(const TiXmlNode& node);

    // Appends `text` to `out` with the escapes above.
    static void encode(std::string_view text, std::string& out);

    const std::string& text() const { return m_buffer; }

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) override;
    bool VisitExit(const TiXmlElement& element) override;
    bool Visit(const TiXmlText& text) override;
    bool Visit(const TiXmlDeclaration& declaration) override;
    bool Visit(const TiXmlComment& comment) override;
    bool Visit(const TiXmlUnknown& unknown) override;

private:
    void indent();
    void lineBreak() { m_buffer += m_lineBreak; }

    std::string m_indent = "    ";
    std::string m_lineBreak = "\n";
    std::string m_buffer;
    int m_depth = 0;
    bool m_simpleText = false;  // inside an element whose only child is one text node
};

}  // namespace kocore
