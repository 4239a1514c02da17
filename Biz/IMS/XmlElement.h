// ko::XmlElement: the XML element that the protocol modules read answers from
// and write request bodies with, over a pugixml document.
//
//     auto root = XmlElement::elementWithName("acks");
//     root.addChild("ack").addAttributeWithName("id", "17");
//     packet.addTextContent(root.compactXMLString());   // <acks><ack id="17"/></acks>
//
//     auto doc = XmlElement::elementFromString(*packet.getTextContent());
//     int count = doc->attributeIntValueForName("count", 0);
//
// An element is a handle: copies share the document it lives in, which stays
// alive while any handle does. Attribute getters read the element's own
// attributes; numbers are the attribute text's leading decimal number (0
// when it has none), flags follow the packet's flag rule. "Absent" means the
// element has no attribute of that name. Namespaces are resolved from the
// "xmlns" and "xmlns:<prefix>" attributes of the element and its ancestors.
//
// Thread affinity: a value for one thread at a time; copies share their
// document, so hand a copy to another thread only with the original's use
// finished.
#pragma once

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class XmlElement {
public:
    // A null element: every getter answers its "absent" value.
    XmlElement() = default;

    // A new element in a document of its own, with a default namespace when
    // `xmlns` is not empty.
    static XmlElement elementWithName(std::string_view name, std::string_view xmlns = {});
    // The root element of the XML text; nothing when the text is no
    // well-formed document.
    static std::optional<XmlElement> elementFromString(std::string_view xml);

    bool isNull() const { return !m_node; }
    explicit operator bool() const { return !isNull(); }
    // The qualified name ("p:item" keeps its prefix).
    std::string name() const;
    // The name without its prefix.
    std::string localName() const;
    // The concatenated text of the element's text children.
    std::string stringValue() const;
    void setStringValue(std::string_view text);

    // --- Children ----------------------------------------------------------------
    std::optional<XmlElement> elementForName(std::string_view name) const;
    // The first child with that local name in that namespace URI.
    std::optional<XmlElement> elementForName(std::string_view name, std::string_view xmlns) const;
    std::vector<XmlElement> elementsForName(std::string_view name) const;
    std::vector<XmlElement> children() const;
    // Appends a new child element and answers it.
    XmlElement addChild(std::string_view name);
    // Appends a copy of `child` (and its subtree).
    void addChild(const XmlElement& child);

    // --- Namespaces --------------------------------------------------------------
    // The URI of the element's default namespace; nothing when none is in scope.
    std::optional<std::string> xmlns() const;
    void setXmlns(std::string_view uri);
    void addNamespaceWithPrefix(std::string_view prefix, std::string_view uri);
    std::optional<std::string> namespaceStringValueForPrefix(std::string_view prefix) const;
    std::string namespaceStringValueForPrefix(std::string_view prefix, std::string_view defaultValue) const;

    // --- Text --------------------------------------------------------------------
    // Indented over several lines; empty elements in the short form.
    std::string prettyXMLString() const;
    // No added white space; empty elements in the short form ("<acks/>").
    std::string compactXMLString() const;

    // --- Attributes --------------------------------------------------------------
    // Sets the attribute (replacing an earlier value of the same name).
    void addAttributeWithName(std::string_view name, std::string_view value);
    std::optional<std::string> attributeStringValueForName(std::string_view name) const;
    std::int32_t attributeIntValueForName(std::string_view name) const;
    bool attributeBoolValueForName(std::string_view name) const;
    float attributeFloatValueForName(std::string_view name) const;
    double attributeDoubleValueForName(std::string_view name) const;
    // The pieces of the attribute text between separators, each as a number;
    // empty when the attribute is absent or empty ("1,2,x" gives 1, 2, 0).
    std::vector<std::int64_t> attributeIntArray(std::string_view name, std::string_view split) const;
    // The 64-bit value, despite the name; 0 when absent.
    std::int64_t attributeNumberIntValueForName(std::string_view name) const;
    bool attributeNumberBoolValueForName(std::string_view name) const;

    // With defaults: the default only when the attribute is absent (an empty
    // text reads as 0 or false).
    std::int32_t attributeIntValueForName(std::string_view name, std::int32_t withDefaultValue) const;
    std::int64_t attributelonglongValueForName(std::string_view name, std::int64_t withDefaultValue) const;
    bool attributeBoolValueForName(std::string_view name, bool withDefaultValue) const;
    float attributeFloatValueForName(std::string_view name, float withDefaultValue) const;
    double attributeDoubleValueForName(std::string_view name, double withDefaultValue) const;
    std::string attributeStringValueForName(std::string_view name, std::string_view withDefaultValue) const;
    std::int64_t attributeNumberLonglongValueForName(std::string_view name,
                                                     std::int32_t withDefaultValue) const;
    bool attributeNumberBoolValueForName(std::string_view name, bool withDefaultValue) const;

    // The attribute of the first child whose name equals `child` ignoring
    // ASCII case; the empty text when no child matches or it lacks the attribute.
    std::string attributeStringValueForNameFromSubElement(std::string_view child,
                                                          std::string_view attribute) const;
    // Every attribute, name to text, in document order.
    nlohmann::ordered_json attributesAsDictionary() const;

private:
    XmlElement(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node)
        : m_document(std::move(document)), m_node(node) {}
    XmlElement wrap(pugi::xml_node node) const { return XmlElement(m_document, node); }
    pugi::xml_attribute attribute(std::string_view name) const;
    // The URI bound to `attributeName` ("xmlns" or "xmlns:p") on this node or an ancestor.
    static std::optional<std::string> namespaceInScope(pugi::xml_node node, std::string_view attributeName);

    std::shared_ptr<pugi::xml_document> m_document;
    pugi::xml_node m_node;
};

}  // namespace ko
