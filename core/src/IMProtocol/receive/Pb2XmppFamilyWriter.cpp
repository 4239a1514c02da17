// Writes the record-shaped bodies of the friend, group, contact and topic
// families by walking the schema's descriptors. The fields are visited in
// ascending field number and not only the present ones, because a "_set"
// list element is written even when its list is empty; presence decides
// everything else.
#include "IMProtocol/receive/Pb2XmppFamilyWriter.h"

#include "IMProtocol/receive/Pb2XmlPrinter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/receive/Pb2XmppMsgBody.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace kocore {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;

constexpr std::string_view kSetSuffix = "_set";

std::vector<const FieldDescriptor*> fieldsByNumber(const Descriptor& descriptor) {
    std::vector<const FieldDescriptor*> fields;
    fields.reserve(descriptor.field_count());
    for (int i = 0; i < descriptor.field_count(); ++i) fields.push_back(descriptor.field(i));
    std::sort(fields.begin(), fields.end(),
              [](const FieldDescriptor* a, const FieldDescriptor* b) { return a->number() < b->number(); });
    return fields;
}

// The name of a "<item>_set" list's items; empty for any other name.
std::string setItemName(const std::string& field) {
    const std::string_view name(field);
    if (name.size() <= kSetSuffix.size() || name.substr(name.size() - kSetSuffix.size()) != kSetSuffix)
        return {};
    return std::string(name.substr(0, name.size() - kSetSuffix.size()));
}

// True when the items of `field` are written as names from the style's table.
bool isNamedEnum(const Pb2XmppListStyle& style, const FieldDescriptor* field) {
    return style.enumNames && field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM;
}

// True when parsing set aside an item of `field`: a closed enumeration keeps
// the values it does not know among the unknown fields, not in the list.
bool hasItemsSetAside(const Message& message, const FieldDescriptor* field) {
    const UnknownFieldSet& unknown = message.GetReflection()->GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i) {
        if (unknown.field(i).number() == field->number()) return true;
    }
    return false;
}

int joinItems(const Message& message, const FieldDescriptor* field, int count, const Pb2XmppListStyle& style,
              std::string& out) {
    const Reflection& r = *message.GetReflection();
    if (isNamedEnum(style, field)) {
        if (hasItemsSetAside(message, field)) return kPb2XmppUnknownName;
        std::vector<int> values;
        values.reserve(count);
        for (int i = 0; i < count; ++i) values.push_back(r.GetRepeatedEnumValue(message, field, i));
        return join_field_names(values, *style.enumNames, out);
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += style.separator;
        out += pb2xmpp_field_text(message, field, i);
    }
    return kPb2XmppOk;
}

}  // namespace

int fill_family_element(const Message& message, TiXmlElement& element, const Pb2XmppListStyle& style) {
    const Reflection& r = *message.GetReflection();
    for (const FieldDescriptor* field : fieldsByNumber(*message.GetDescriptor())) {
        const bool isMessage = field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
        if (!field->is_repeated()) {
            if (!r.HasField(message, field)) continue;
            if (!isMessage) {
                element.SetAttribute(field->name(), pb2xmpp_field_text(message, field));
                continue;
            }
            const int rc = append_family_element(element, field->name(), r.GetMessage(message, field), style);
            if (rc != kPb2XmppOk) return rc;
            continue;
        }
        const int count = r.FieldSize(message, field);
        if (!isMessage) {
            // A list that parsing emptied of unknown names still refuses.
            if (count == 0 && !(isNamedEnum(style, field) && hasItemsSetAside(message, field))) continue;
            std::string joined;
            if (const int rc = joinItems(message, field, count, style, joined); rc != kPb2XmppOk) return rc;
            element.SetAttribute(field->name(), joined);
            continue;
        }
        TiXmlElement* parent = &element;
        std::string itemName = setItemName(field->name());
        if (!itemName.empty()) {
            parent = new TiXmlElement(field->name());
            element.LinkEndChild(parent);
        } else {
            itemName = field->name();
        }
        for (int i = 0; i < count; ++i) {
            const int rc =
                append_family_element(*parent, itemName, r.GetRepeatedMessage(message, field, i), style);
            if (rc != kPb2XmppOk) return rc;
        }
    }
    return kPb2XmppOk;
}

int append_family_element(TiXmlNode& parent, const std::string& name, const Message& message,
                          const Pb2XmppListStyle& style) {
    auto* element = new TiXmlElement(name);
    parent.LinkEndChild(element);
    return fill_family_element(message, *element, style);
}

void finish_text_body(const TiXmlDocument& document, IMPacketHeader& header, std::string& body) {
    body = Pb2XmlPrinter::print(document);
    set_text_body_params(header, body);
}

int write_element_body(const Message* message, const std::string& name, const Pb2XmppListStyle& style,
                       IMPacketHeader& header, std::string& body) {
    if (!message) return kPb2XmppOk;
    TiXmlDocument document;
    if (const int rc = append_family_element(document, name, *message, style); rc != kPb2XmppOk) return rc;
    finish_text_body(document, header, body);
    return kPb2XmppOk;
}

}  // namespace kocore
