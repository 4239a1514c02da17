// The table-driven element reader of the text-to-envelope handlers.
//
// The constructor turns the root descriptor and the rules into a plan: one
// node per message type reached, holding the fields to read in declaration
// order with their XML names and conversions already resolved. Reading then
// walks the plan against the XML tree and fills the message through
// reflection, so a conversion costs a few attribute and child lookups per
// field and no descriptor searches. The plan is immutable after construction.
//
// Element and attribute names are compared exactly. Attribute values are taken
// with their length, so a character reference to NUL survives into a bytes
// field. Only elements and attributes count; text, comments and other nodes
// inside an element are neither read nor counted.
#include "IMProtocol/send/Xml2PbElementReader.h"

#include "IMProtocol/send/PbMessageSlot.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/send/Xmpp2PbUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kocore {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

Xml2PbFieldRule Xml2PbFieldRule::ignored(std::string path) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.ignore = true;
    return rule;
}

Xml2PbFieldRule Xml2PbFieldRule::countedOnly(std::string path) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.store = false;
    return rule;
}

Xml2PbFieldRule Xml2PbFieldRule::renamed(std::string path, std::string xmlName) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.xmlName = std::move(xmlName);
    return rule;
}

Xml2PbFieldRule Xml2PbFieldRule::list(std::string path, char separator, bool keepEmpty) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.separator = separator;
    rule.keepEmpty = keepEmpty;
    return rule;
}

Xml2PbFieldRule Xml2PbFieldRule::named(std::string path, const Xml2PbNameMap& names, char separator) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.names = &names;
    rule.separator = separator;
    rule.keepEmpty = true;
    return rule;
}

Xml2PbFieldRule Xml2PbFieldRule::unsigned32(std::string path) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.unsignedBits = true;
    return rule;
}

Xml2PbFieldRule Xml2PbFieldRule::transformed(std::string path, Xml2PbTextTransform transform) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.transform = transform;
    return rule;
}

Xml2PbFieldRule Xml2PbFieldRule::wrapped(std::string path, std::string wrapper, std::string item) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.wrapper = std::move(wrapper);
    rule.xmlName = std::move(item);
    return rule;
}

Xml2PbFieldRule Xml2PbFieldRule::fromContent(std::string path, char separator) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.content = true;
    rule.separator = separator;
    return rule;
}

Xml2PbFieldRule Xml2PbFieldRule::positionsOf(std::string path) {
    Xml2PbFieldRule rule;
    rule.path = std::move(path);
    rule.positions = true;
    return rule;
}

struct Xml2PbElementReader::Node {
    struct Entry {
        enum Kind : uint8_t { kValue, kCounted, kContent, kElement, kWrapped } kind = kValue;
        const FieldDescriptor* field = nullptr;
        const FieldDescriptor* position = nullptr;  // x_index filled for this element field, or null
        std::string name;                           // attribute, parameter or (item) element
        std::string wrapper;
        char separator = ',';
        bool keepEmpty = false;
        bool unsignedBits = false;  // a signed 32-bit field read as unsigned
        const Xml2PbNameMap* names = nullptr;
        Xml2PbTextTransform transform = nullptr;
        std::unique_ptr<Node> child;
    };
    const Descriptor* type = nullptr;
    std::vector<Entry> entries;
};

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// x_index beside x: a position field, which the default mapping never reads.
bool isPositionField(const Descriptor& type, const FieldDescriptor& field) {
    static constexpr std::string_view kSuffix = "_index";
    const std::string& name = field.name();
    if (!endsWith(name, kSuffix) || name.size() == kSuffix.size()) return false;
    return type.FindFieldByName(name.substr(0, name.size() - kSuffix.size())) != nullptr;
}

bool isSupportedScalar(const FieldDescriptor& field) {
    switch (field.cpp_type()) {
        case FieldDescriptor::CPPTYPE_UINT32:
        case FieldDescriptor::CPPTYPE_UINT64:
        case FieldDescriptor::CPPTYPE_INT32:
        case FieldDescriptor::CPPTYPE_BOOL:
        case FieldDescriptor::CPPTYPE_STRING:
        case FieldDescriptor::CPPTYPE_ENUM:
            return true;
        default:
            return false;
    }
}

// The first child that is text or an element: a comment before the content
// must not stand in for it.
const TiXmlNode* contentNode(const TiXmlElement& element) {
    for (const TiXmlNode* node = element.FirstChild(); node; node = node->NextSibling()) {
        if (node->Type() == TiXmlNode::TINYXML_TEXT || node->Type() == TiXmlNode::TINYXML_ELEMENT)
            return node;
    }
    return nullptr;
}

const TiXmlAttribute* findAttribute(const TiXmlElement& element, const std::string& name) {
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
        if (std::strcmp(a->Name(), name.c_str()) == 0) return a;
    }
    return nullptr;
}

void storeNumber(const FieldDescriptor& field, long long value, Message& message) {
    const Reflection& r = *message.GetReflection();
    const bool repeated = field.is_repeated();
    switch (field.cpp_type()) {
        case FieldDescriptor::CPPTYPE_UINT32:
            repeated ? r.AddUInt32(&message, &field, static_cast<uint32_t>(value))
                     : r.SetUInt32(&message, &field, static_cast<uint32_t>(value));
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            repeated ? r.AddUInt64(&message, &field, static_cast<uint64_t>(value))
                     : r.SetUInt64(&message, &field, static_cast<uint64_t>(value));
            break;
        case FieldDescriptor::CPPTYPE_INT32:
            repeated ? r.AddInt32(&message, &field, static_cast<int32_t>(value))
                     : r.SetInt32(&message, &field, static_cast<int32_t>(value));
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
            repeated ? r.AddEnumValue(&message, &field, static_cast<int>(value))
                     : r.SetEnumValue(&message, &field, static_cast<int>(value));
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            repeated ? r.AddBool(&message, &field, value != 0) : r.SetBool(&message, &field, value != 0);
            break;
        default:
            break;
    }
}

// One value (a whole text, or one piece of a list) into `message`.
int storeOne(const Xml2PbElementReader::Node::Entry& entry, std::string_view text, Message& message) {
    const FieldDescriptor& field = *entry.field;
    if (entry.names) {
        const auto it = entry.names->find(text);
        if (it == entry.names->end()) return kXmpp2PbUnknownName;
        storeNumber(field, it->second, message);
        return kXmpp2PbOk;
    }
    switch (field.cpp_type()) {
        case FieldDescriptor::CPPTYPE_UINT32:
            storeNumber(field, string_to_value<uint32_t>(text), message);
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            storeNumber(field, static_cast<long long>(string_to_value<uint64_t>(text)), message);
            break;
        case FieldDescriptor::CPPTYPE_INT32:
            storeNumber(field,
                        entry.unsignedBits ? static_cast<int32_t>(string_to_value<uint32_t>(text))
                                           : string_to_value<int32_t>(text),
                        message);
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
            storeNumber(field, string_to_value<int32_t>(text), message);
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            storeNumber(field, string_to_bool(text) ? 1 : 0, message);
            break;
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string value = entry.transform ? entry.transform(std::string(text)) : std::string(text);
            const Reflection& r = *message.GetReflection();
            field.is_repeated() ? r.AddString(&message, &field, std::move(value))
                                : r.SetString(&message, &field, std::move(value));
            break;
        }
        default:
            break;
    }
    return kXmpp2PbOk;
}

// A present attribute or parameter into its field. `target` gives the message
// and creates it; it is called only when something is stored.
template <class Target>
int storeValue(const Xml2PbElementReader::Node::Entry& entry, const std::string& text, Target&& target) {
    if (!entry.field->is_repeated()) return storeOne(entry, text, *target());
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(entry.separator, start);
        const std::string_view piece =
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty() || entry.keepEmpty) {
            if (const int rc = storeOne(entry, piece, *target())) return rc;
        }
        if (end == std::string::npos) return kXmpp2PbOk;
        start = end + 1;
    }
}

void setPosition(const FieldDescriptor& position, uint32_t index, Message& message) {
    const Reflection& r = *message.GetReflection();
    position.is_repeated() ? r.AddUInt32(&message, &position, index)
                           : r.SetUInt32(&message, &position, index);
}

Message* elementMessage(const FieldDescriptor& field, Message& parent) {
    const Reflection& r = *parent.GetReflection();
    return field.is_repeated() ? r.AddMessage(&parent, &field) : r.MutableMessage(&parent, &field);
}

int readNode(const Xml2PbElementReader::Node& node, const TiXmlElement& element, Message& message,
             bool check);

// The entries of `node` from `xml`: attributes only when `element` is given
// (it is `xml` itself), child elements always. `target` gives the message to
// fill and creates it on first use. Counts what it read for the caller's check.
template <class Target>
int readEntries(const Xml2PbElementReader::Node& node, const TiXmlNode& xml, const TiXmlElement* element,
                Target&& target, bool check, int& attributes, int& children) {
    using Entry = Xml2PbElementReader::Node::Entry;
    for (const Entry& entry : node.entries) {
        switch (entry.kind) {
            case Entry::kValue:
            case Entry::kCounted: {
                if (!element) break;
                const TiXmlAttribute* attribute = findAttribute(*element, entry.name);
                if (!attribute) break;
                ++attributes;
                if (entry.kind == Entry::kCounted) break;
                if (const int rc = storeValue(entry, attribute->ValueStr(), target)) return rc;
                break;
            }
            case Entry::kContent: {
                const TiXmlNode* content = element ? contentNode(*element) : nullptr;
                if (!content) break;
                if (const int rc = storeValue(entry, content->ValueStr(), target)) return rc;
                break;
            }
            case Entry::kElement: {
                const bool every = entry.field->is_repeated();
                for (const TiXmlElement* child = xml.FirstChildElement(entry.name.c_str()); child;
                     child = every ? child->NextSiblingElement(entry.name.c_str()) : nullptr) {
                    ++children;
                    Message& parent = *target();
                    if (entry.position && element)
                        setPosition(*entry.position, get_xml_element_index(element, child), parent);
                    if (const int rc =
                            readNode(*entry.child, *child, *elementMessage(*entry.field, parent), check))
                        return rc;
                }
                break;
            }
            case Entry::kWrapped: {
                const bool every = entry.field->is_repeated();
                for (const TiXmlElement* wrapper = xml.FirstChildElement(entry.wrapper.c_str()); wrapper;
                     wrapper = every ? wrapper->NextSiblingElement(entry.wrapper.c_str()) : nullptr) {
                    ++children;
                    int items = 0;
                    for (const TiXmlElement* item = wrapper->FirstChildElement(entry.name.c_str()); item;
                         item = every ? item->NextSiblingElement(entry.name.c_str()) : nullptr) {
                        ++items;
                        Message& parent = *target();
                        if (const int rc =
                                readNode(*entry.child, *item, *elementMessage(*entry.field, parent), check))
                            return rc;
                    }
                    if (check) {
                        if (const int rc = check_xml_element(wrapper, items, 0)) return rc;
                    }
                }
                break;
            }
        }
    }
    return kXmpp2PbOk;
}

int readNode(const Xml2PbElementReader::Node& node, const TiXmlElement& element, Message& message,
             bool check) {
    int attributes = 0;
    int children = 0;
    const auto target = [&message] { return &message; };
    if (const int rc = readEntries(node, element, &element, target, check, attributes, children)) return rc;
    return check ? check_xml_element(&element, children, attributes) : kXmpp2PbOk;
}

}  // namespace

namespace {

struct PlanBuilder {
    std::unordered_map<std::string, const Xml2PbFieldRule*> fieldRules;
    std::unordered_map<std::string, bool> positionPaths;  // path -> used
    std::unordered_map<std::string, bool> usedFieldRules;
    std::vector<const Descriptor*> stack;
    std::vector<std::string>& problems;

    std::unique_ptr<Xml2PbElementReader::Node> build(const Descriptor& type, const std::string& path) {
        using Entry = Xml2PbElementReader::Node::Entry;
        auto node = std::make_unique<Xml2PbElementReader::Node>();
        node->type = &type;
        const auto positions = positionPaths.find(path);
        const bool fillPositions = positions != positionPaths.end();
        if (fillPositions) positions->second = true;
        stack.push_back(&type);

        for (int i = 0; i < type.field_count(); ++i) {
            const FieldDescriptor& field = *type.field(i);
            const std::string fieldPath = path.empty() ? field.name() : path + "." + field.name();
            const Xml2PbFieldRule* rule = nullptr;
            if (const auto it = fieldRules.find(fieldPath); it != fieldRules.end()) {
                rule = it->second;
                usedFieldRules[fieldPath] = true;
            }
            if ((rule && rule->ignore) || isPositionField(type, field)) continue;

            Entry entry;
            entry.field = &field;
            entry.name = rule && !rule->xmlName.empty() ? rule->xmlName : field.name();
            if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                const Descriptor& childType = *field.message_type();
                if (std::find(stack.begin(), stack.end(), &childType) != stack.end()) {
                    problems.push_back("recursive message type at " + fieldPath + ": not read");
                    continue;
                }
                entry.kind = rule && !rule->wrapper.empty() ? Entry::kWrapped : Entry::kElement;
                if (rule) entry.wrapper = rule->wrapper;
                if (fillPositions && entry.kind == Entry::kElement) {
                    const FieldDescriptor* position = type.FindFieldByName(field.name() + "_index");
                    if (position && position->cpp_type() == FieldDescriptor::CPPTYPE_UINT32 &&
                        position->is_repeated() == field.is_repeated())
                        entry.position = position;
                }
                entry.child = build(childType, fieldPath);
            } else {
                if (!isSupportedScalar(field)) {
                    problems.push_back("unsupported field type at " + fieldPath + ": not read");
                    continue;
                }
                entry.kind = rule && rule->content  ? Entry::kContent
                             : rule && !rule->store ? Entry::kCounted
                                                    : Entry::kValue;
                if (rule && rule->unsignedBits && field.cpp_type() != FieldDescriptor::CPPTYPE_INT32)
                    problems.push_back("unsigned 32-bit reading of a field not signed 32-bit at " +
                                       fieldPath);
                if (rule) {
                    entry.separator = rule->separator;
                    entry.keepEmpty = rule->keepEmpty;
                    entry.unsignedBits = rule->unsignedBits;
                    entry.names = rule->names;
                    entry.transform = rule->transform;
                }
            }
            node->entries.push_back(std::move(entry));
        }
        stack.pop_back();
        return node;
    }
};

}  // namespace

Xml2PbElementReader::Xml2PbElementReader(const Descriptor& root, std::vector<Xml2PbFieldRule> rules) {
    PlanBuilder builder{{}, {}, {}, {}, m_problems};
    for (const Xml2PbFieldRule& rule : rules) {
        if (rule.positions) {
            builder.positionPaths[rule.path] = false;
        } else {
            builder.fieldRules[rule.path] = &rule;
            builder.usedFieldRules[rule.path] = false;
        }
    }
    m_plan = builder.build(root, "");
    for (const auto& [path, used] : builder.usedFieldRules) {
        if (!used) m_problems.push_back("no field at " + path);
    }
    for (const auto& [path, used] : builder.positionPaths) {
        if (!used) m_problems.push_back("no message at " + path);
    }
    std::sort(m_problems.begin(), m_problems.end());
}

Xml2PbElementReader::~Xml2PbElementReader() = default;

const Descriptor& Xml2PbElementReader::root() const {
    return *m_plan->type;
}

const std::vector<std::string>& Xml2PbElementReader::problems() const {
    return m_problems;
}

int Xml2PbElementReader::readElement(const TiXmlElement& element, Message& message, bool check) const {
    return readNode(*m_plan, element, message, check);
}

int Xml2PbElementReader::readChildren(const TiXmlNode& parent, PbMessageSlot& slot, bool check) const {
    if (slot.type() != m_plan->type) return kXmpp2PbOk;  // a slot of another type: nothing fits
    int attributes = 0;
    int children = 0;
    const auto target = [&slot] { return slot.get(); };
    return readEntries(*m_plan, parent, nullptr, target, check, attributes, children);
}

int Xml2PbElementReader::readBody(const char* body, int bodyLen, PbMessageSlot& slot, bool check) const {
    TiXmlDocument doc;
    const int loaded = load_xml_body(body, bodyLen, doc);
    if (loaded == kXmlBodyAbsent) return kXmpp2PbOk;
    if (loaded != kXmpp2PbOk) return loaded;
    return readChildren(doc, slot, check);
}

int Xml2PbElementReader::readHeader(const IMPacketHeader& header, PbMessageSlot& slot, int& consumed) const {
    if (slot.type() != m_plan->type) return kXmpp2PbOk;
    using Entry = Node::Entry;
    const auto target = [&slot] { return slot.get(); };
    for (const Entry& entry : m_plan->entries) {
        if (entry.kind != Entry::kValue && entry.kind != Entry::kCounted) continue;  // content: no header
        const auto it = header.params().find(entry.name);
        if (it == header.params().end()) continue;
        ++consumed;
        if (entry.kind == Entry::kCounted) continue;
        if (const int rc = storeValue(entry, it->second, target)) return rc;
    }
    return kXmpp2PbOk;
}

}  // namespace kocore
