// XML element helpers over pugixml. The document is held by a shared pointer
// that every handle carries, so a child handle keeps its tree alive.
//
// Output is written here rather than by pugixml's printer: bodies must use the
// short form of empty elements without a blank ("<acks/>"), and attribute
// values escape CR, LF and TAB as character references, so that they survive
// a parse unchanged.
#include "Biz/IMS/XmlElement.h"

#include "Biz/IMS/KOIMSValueText.h"

namespace ko {

namespace {

void appendEscaped(std::string& out, std::string_view text, bool inAttribute) {
    for (char c : text) {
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
                if (inAttribute)
                    out += "&quot;";
                else
                    out += c;
                break;
            case '\n':
                if (inAttribute)
                    out += "&#10;";
                else
                    out += c;
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                if (inAttribute)
                    out += "&#9;";
                else
                    out += c;
                break;
            default:
                out += c;
        }
    }
}

void appendOpenTag(std::string& out, pugi::xml_node node) {
    out += '<';
    out += node.name();
    for (const pugi::xml_attribute& a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        appendEscaped(out, a.value(), true);
        out += '"';
    }
}

void appendLeaf(std::string& out, pugi::xml_node node) {
    switch (node.type()) {
        case pugi::node_pcdata:
            appendEscaped(out, node.value(), false);
            break;
        case pugi::node_cdata:
            out.append("<![CDATA[").append(node.value()).append("]]>");
            break;
        case pugi::node_comment:
            out.append("<!--").append(node.value()).append("-->");
            break;
        default:
            break;
    }
}

void appendCompact(std::string& out, pugi::xml_node node) {
    if (node.type() != pugi::node_element) return appendLeaf(out, node);
    appendOpenTag(out, node);
    if (!node.first_child()) {
        out += "/>";
        return;
    }
    out += '>';
    for (pugi::xml_node child : node.children()) appendCompact(out, child);
    out.append("</").append(node.name()).append(">");
}

bool hasElementChildren(pugi::xml_node node) {
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) return true;
    return false;
}

void appendPretty(std::string& out, pugi::xml_node node, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
    out += indent;
    if (node.type() != pugi::node_element) {
        appendLeaf(out, node);
        out += '\n';
        return;
    }
    appendOpenTag(out, node);
    if (!node.first_child()) {
        out += "/>\n";
        return;
    }
    out += '>';
    if (!hasElementChildren(node)) {
        for (pugi::xml_node child : node.children()) appendLeaf(out, child);
    } else {
        out += '\n';
        for (pugi::xml_node child : node.children()) appendPretty(out, child, depth + 1);
        out += indent;
    }
    out.append("</").append(node.name()).append(">\n");
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view prefixOf(std::string_view qualifiedName) {
    const auto colon = qualifiedName.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualifiedName.substr(0, colon);
}

std::string_view localPart(std::string_view qualifiedName) {
    const auto colon = qualifiedName.find(':');
    return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

}  // namespace

XmlElement XmlElement::elementWithName(std::string_view name, std::string_view xmlns) {
    auto document = std::make_shared<pugi::xml_document>();
    XmlElement element(document, document->append_child(std::string(name).c_str()));
    if (!xmlns.empty()) element.setXmlns(xmlns);
    return element;
}

std::optional<XmlElement> XmlElement::elementFromString(std::string_view xml) {
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result =
        document->load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) return std::nullopt;
    const pugi::xml_node root = document->document_element();
    if (!root) return std::nullopt;
    return XmlElement(document, root);
}

std::string XmlElement::name() const {
    return m_node.name();
}

std::string XmlElement::localName() const {
    return std::string(localPart(m_node.name()));
}

std::string XmlElement::stringValue() const {
    std::string text;
    for (pugi::xml_node child : m_node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return text;
}

void XmlElement::setStringValue(std::string_view text) {
    if (!m_node) return;
    while (pugi::xml_node child = m_node.first_child()) m_node.remove_child(child);
    m_node.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

std::optional<XmlElement> XmlElement::elementForName(std::string_view name) const {
    const pugi::xml_node child = m_node.child(std::string(name).c_str());
    if (!child) return std::nullopt;
    return wrap(child);
}

std::optional<XmlElement> XmlElement::elementForName(std::string_view name, std::string_view xmlns) const {
    for (pugi::xml_node child : m_node.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view qualified = child.name();
        if (localPart(qualified) != name) continue;
        const std::string_view prefix = prefixOf(qualified);
        const std::string binding = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
        if (namespaceInScope(child, binding).value_or(std::string()) == xmlns) return wrap(child);
    }
    return std::nullopt;
}

std::vector<XmlElement> XmlElement::elementsForName(std::string_view name) const {
    std::vector<XmlElement> found;
    for (pugi::xml_node child : m_node.children())
        if (child.type() == pugi::node_element && name == child.name()) found.push_back(wrap(child));
    return found;
}

std::vector<XmlElement> XmlElement::children() const {
    std::vector<XmlElement> found;
    for (pugi::xml_node child : m_node.children())
        if (child.type() == pugi::node_element) found.push_back(wrap(child));
    return found;
}

XmlElement XmlElement::addChild(std::string_view name) {
    if (!m_node) return {};
    return wrap(m_node.append_child(std::string(name).c_str()));
}

void XmlElement::addChild(const XmlElement& child) {
    if (m_node && child.m_node) m_node.append_copy(child.m_node);
}

std::optional<std::string> XmlElement::namespaceInScope(pugi::xml_node node, std::string_view attributeName) {
    const std::string name(attributeName);
    for (; node && node.type() == pugi::node_element; node = node.parent())
        if (const pugi::xml_attribute a = node.attribute(name.c_str())) return std::string(a.value());
    return std::nullopt;
}

std::optional<std::string> XmlElement::xmlns() const {
    return namespaceInScope(m_node, "xmlns");
}

void XmlElement::setXmlns(std::string_view uri) {
    addAttributeWithName("xmlns", uri);
}

void XmlElement::addNamespaceWithPrefix(std::string_view prefix, std::string_view uri) {
    addAttributeWithName(prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix), uri);
}

std::optional<std::string> XmlElement::namespaceStringValueForPrefix(std::string_view prefix) const {
    return namespaceInScope(m_node, prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix));
}

std::string XmlElement::namespaceStringValueForPrefix(std::string_view prefix,
                                                      std::string_view defaultValue) const {
    return namespaceStringValueForPrefix(prefix).value_or(std::string(defaultValue));
}

std::string XmlElement::prettyXMLString() const {
    if (!m_node) return {};
    std::string out;
    appendPretty(out, m_node, 0);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string XmlElement::compactXMLString() const {
    if (!m_node) return {};
    std::string out;
    appendCompact(out, m_node);
    return out;
}

void XmlElement::addAttributeWithName(std::string_view name, std::string_view value) {
    if (!m_node || name.empty()) return;
    const std::string key(name);
    pugi::xml_attribute a = m_node.attribute(key.c_str());
    if (!a) a = m_node.append_attribute(key.c_str());
    a.set_value(std::string(value).c_str());
}

pugi::xml_attribute XmlElement::attribute(std::string_view name) const {
    return m_node.attribute(std::string(name).c_str());
}

std::optional<std::string> XmlElement::attributeStringValueForName(std::string_view name) const {
    const pugi::xml_attribute a = attribute(name);
    if (!a) return std::nullopt;
    return std::string(a.value());
}

std::int32_t XmlElement::attributeIntValueForName(std::string_view name) const {
    return attributeIntValueForName(name, 0);
}

bool XmlElement::attributeBoolValueForName(std::string_view name) const {
    return attributeBoolValueForName(name, false);
}

float XmlElement::attributeFloatValueForName(std::string_view name) const {
    return attributeFloatValueForName(name, 0.0f);
}

double XmlElement::attributeDoubleValueForName(std::string_view name) const {
    return attributeDoubleValueForName(name, 0.0);
}

std::vector<std::int64_t> XmlElement::attributeIntArray(std::string_view name, std::string_view split) const {
    std::vector<std::int64_t> values;
    const pugi::xml_attribute a = attribute(name);
    std::string_view text = a ? a.value() : "";
    if (text.empty()) return values;
    if (split.empty()) return {KOIMSValueText::longlongValue(text)};
    while (true) {
        const auto at = text.find(split);
        values.push_back(KOIMSValueText::longlongValue(text.substr(0, at)));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + split.size());
    }
    return values;
}

std::int64_t XmlElement::attributeNumberIntValueForName(std::string_view name) const {
    return attributelonglongValueForName(name, 0);
}

bool XmlElement::attributeNumberBoolValueForName(std::string_view name) const {
    return attributeBoolValueForName(name, false);
}

std::int32_t XmlElement::attributeIntValueForName(std::string_view name,
                                                  std::int32_t withDefaultValue) const {
    const pugi::xml_attribute a = attribute(name);
    return a ? KOIMSValueText::intValue(a.value()) : withDefaultValue;
}

std::int64_t XmlElement::attributelonglongValueForName(std::string_view name,
                                                       std::int64_t withDefaultValue) const {
    const pugi::xml_attribute a = attribute(name);
    return a ? KOIMSValueText::longlongValue(a.value()) : withDefaultValue;
}

bool XmlElement::attributeBoolValueForName(std::string_view name, bool withDefaultValue) const {
    const pugi::xml_attribute a = attribute(name);
    return a ? KOIMSValueText::boolValue(a.value()) : withDefaultValue;
}

float XmlElement::attributeFloatValueForName(std::string_view name, float withDefaultValue) const {
    const pugi::xml_attribute a = attribute(name);
    return a ? static_cast<float>(KOIMSValueText::doubleValue(a.value())) : withDefaultValue;
}

double XmlElement::attributeDoubleValueForName(std::string_view name, double withDefaultValue) const {
    const pugi::xml_attribute a = attribute(name);
    return a ? KOIMSValueText::doubleValue(a.value()) : withDefaultValue;
}

std::string XmlElement::attributeStringValueForName(std::string_view name,
                                                    std::string_view withDefaultValue) const {
    const pugi::xml_attribute a = attribute(name);
    return a ? std::string(a.value()) : std::string(withDefaultValue);
}

std::int64_t XmlElement::attributeNumberLonglongValueForName(std::string_view name,
                                                             std::int32_t withDefaultValue) const {
    return attributelonglongValueForName(name, withDefaultValue);
}

bool XmlElement::attributeNumberBoolValueForName(std::string_view name, bool withDefaultValue) const {
    return attributeBoolValueForName(name, withDefaultValue);
}

std::string XmlElement::attributeStringValueForNameFromSubElement(std::string_view child,
                                                                  std::string_view attributeName) const {
    if (attributeName.empty()) return {};
    for (pugi::xml_node node : m_node.children()) {
        if (node.type() != pugi::node_element || !equalsIgnoringAsciiCase(node.name(), child)) continue;
        const pugi::xml_attribute a = node.attribute(std::string(attributeName).c_str());
        return a ? std::string(a.value()) : std::string();
    }
    return {};
}

nlohmann::ordered_json XmlElement::attributesAsDictionary() const {
    nlohmann::ordered_json dictionary = nlohmann::ordered_json::object();
    for (const pugi::xml_attribute& a : m_node.attributes()) dictionary[a.name()] = a.value();
    return dictionary;
}

}  // namespace ko
