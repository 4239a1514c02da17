// Shared helpers of the text-to-envelope handlers.
//
// XML bodies go through TinyXML rather than another parser because the
// conversion must keep chat text byte for byte: TinyXML keeps tabs and line
// feeds inside attribute values, where a normalising parser turns them into
// spaces. The body is copied before parsing so that no handler depends on a
// NUL byte after the caller's buffer, so that a body ends at its first NUL, and
// so that the parser's over-reads on truncated UTF-8 stay inside the copy.
#include "IMProtocol/send/Xmpp2PbUtil.h"

#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <tinyxml.h>

#include <cstring>

namespace kocore {

bool string_to_bool(std::string_view text) {
    static constexpr char kTrue[] = "true";
    if (text.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kTrue[i]) return false;
    }
    return true;
}

bool string_to_bool(const char* text) {
    return text && string_to_bool(std::string_view(text));
}

std::vector<std::string> split_string(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

uint32_t get_xml_element_index(const TiXmlElement* parent, const TiXmlElement* element) {
    if (!parent || !element) return 0xFFFFFFFFu;
    uint32_t index = 0;
    for (const TiXmlElement* child = parent->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (child == element) return index;
        ++index;
    }
    return 0xFFFFFFFFu;
}

int get_child_element_count(const TiXmlElement* element) {
    int count = 0;
    if (!element) return 0;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        ++count;
    return count;
}

int get_attribute_count(const TiXmlElement* element) {
    int count = 0;
    if (!element) return 0;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) ++count;
    return count;
}

int check_xml_element(const TiXmlElement* element, int childrenConverted, int attributesRead) {
    if (get_child_element_count(element) != childrenConverted) return kXmpp2PbChildCheck;
    if (get_attribute_count(element) != attributesRead) return kXmpp2PbAttributeCheck;
    return kXmpp2PbOk;
}

bool is_convert_param_success(const IMPacketHeader& header, int consumed) {
    long long accounted = consumed;
    for (const char* transport : {"method", "content-length", "content-type"}) {
        if (header.hasParam(transport)) ++accounted;
    }
    return static_cast<long long>(header.params().size()) <= accounted;
}

int load_xml_body(const char* body, int bodyLen, TiXmlDocument& doc) {
    if (bodyLen < 0) return kXmpp2PbNegativeLength;
    if (bodyLen == 0) return kXmlBodyAbsent;
    if (!body) return kXmpp2PbBadXml;
    const std::size_t length = strnlen(body, static_cast<std::size_t>(bodyLen));
    std::string text(length + kXmlParsePadding, '\0');
    std::memcpy(text.data(), body, length);
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return doc.Error() ? kXmpp2PbBadXml : kXmpp2PbOk;
}

}  // namespace kocore
