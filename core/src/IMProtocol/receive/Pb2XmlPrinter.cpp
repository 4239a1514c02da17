// Prints a TinyXML document in the library's classic layout with the escapes
// the text packet's readers rely on. The escaping is ours because some builds
// of the library turn "&#x41;" into "&amp;#x41;"; the layout follows the
// library's printer so that packets read the same whichever way they were made.
#include "IMProtocol/receive/Pb2XmlPrinter.h"

#include "platform/Hex.h"

namespace kocore {
namespace {

constexpr bool needsEscape(unsigned char c) {
    return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

}  // namespace

std::string Pb2XmlPrinter::print(const TiXmlNode& node) {
    Pb2XmlPrinter printer;
    node.Accept(&printer);
    return std::move(printer.m_buffer);
}

std::string Pb2XmlPrinter::printOneLine(const TiXmlNode& node) {
    Pb2XmlPrinter printer{std::string(), std::string()};
    node.Accept(&printer);
    return std::move(printer.m_buffer);
}

void Pb2XmlPrinter::encode(std::string_view text, std::string& out) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of bytes that need no escape are copied at once.
        std::size_t plain = i;
        while (plain < n && !needsEscape(static_cast<unsigned char>(text[plain]))) ++plain;
        out.append(text, i, plain - i);
        if ((i = plain) == n) break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '&' && i + 2 < n && text[i + 1] == '#' && text[i + 2] == 'x') {
            // A character reference already: copied up to its ";". Without one
            // the copy stops before the last byte, which is then read as usual.
            while (i + 1 < n) {
                out += text[i];
                ++i;
                if (text[i] == ';') break;
            }
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:  // a control byte
                out += "&#x";
                ko::Hex::appendByte(out, c, ko::Hex::kUpper);
                out += ';';
        }
        ++i;
    }
}

void Pb2XmlPrinter::indent() {
    for (int i = 0; i < m_depth; ++i) m_buffer += m_indent;
}

bool Pb2XmlPrinter::VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) {
    indent();
    m_buffer += '<';
    m_buffer += element.ValueStr();
    for (const TiXmlAttribute* a = firstAttribute; a; a = a->Next()) {
        m_buffer += ' ';
        encode(a->NameTStr(), m_buffer);
        const std::string& value = a->ValueStr();
        const char quote = value.find('"') == std::string::npos ? '"' : '\'';
        m_buffer += '=';
        m_buffer += quote;
        encode(value, m_buffer);
        m_buffer += quote;
    }
    const TiXmlNode* first = element.FirstChild();
    if (!first) {
        m_buffer += " />";
        lineBreak();
    } else {
        m_buffer += '>';
        const TiXmlText* text = first->ToText();
        if (text && element.LastChild() == first && !text->CDATA()) {
            m_simpleText = true;
        } else {
            lineBreak();
        }
    }
    ++m_depth;
    return true;
}

bool Pb2XmlPrinter::VisitExit(const TiXmlElement& element) {
    --m_depth;
    if (!element.FirstChild()) return true;
    if (m_simpleText) {
        m_simpleText = false;
    } else {
        indent();
    }
    m_buffer += "</";
    m_buffer += element.ValueStr();
    m_buffer += '>';
    lineBreak();
    return true;
}

bool Pb2XmlPrinter::Visit(const TiXmlText& text) {
    if (text.CDATA()) {
        indent();
        m_buffer += "<![CDATA[";
        m_buffer += text.ValueStr();
        m_buffer += "]]>";
        lineBreak();
    } else if (m_simpleText) {
        encode(text.ValueStr(), m_buffer);
    } else {
        indent();
        encode(text.ValueStr(), m_buffer);
        lineBreak();
    }
    return true;
}

bool Pb2XmlPrinter::Visit(const TiXmlDeclaration& declaration) {
    indent();
    declaration.Print(nullptr, 0, &m_buffer);
    lineBreak();
    return true;
}

bool Pb2XmlPrinter::Visit(const TiXmlComment& comment) {
    indent();
    m_buffer += "<!--";
    m_buffer += comment.ValueStr();
    m_buffer += "-->";
    lineBreak();
    return true;
}

bool Pb2XmlPrinter::Visit(const TiXmlUnknown& unknown) {
    indent();
    m_buffer += '<';
    m_buffer += unknown.ValueStr();
    m_buffer += '>';
    lineBreak();
    return true;
}

}  // namespace kocore
