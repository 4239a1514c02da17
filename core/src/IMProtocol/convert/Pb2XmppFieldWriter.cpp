// The shared field formats of the receipt, user, query and configuration
// handlers. Presence is the has-bit of proto2: a field the server set is
// written even when it holds 0 or the empty text, and the reflection lists
// present fields in ascending field numbers, which is the order the packets
// carry them in.
#include "IMProtocol/convert/Pb2XmppFieldWriter.h"

#include "IMProtocol/convert/Pb2XmlPrinter.h"
#include "IMProtocol/convert/Pb2XmppUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <vector>

namespace kocore {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// The text of a scalar field, or of item `index` of a repeated one.
std::string scalarText(const Message& message, const FieldDescriptor* field, int index) {
    const Reflection& r = *message.GetReflection();
    const bool item = index >= 0;
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: {
            const int32_t value =
                item ? r.GetRepeatedInt32(message, field, index) : r.GetInt32(message, field);
            // A sint32 goes out through the unsigned conversion, keeping its bits.
            return field->type() == FieldDescriptor::TYPE_SINT32
                       ? value_to_string(static_cast<uint32_t>(value))
                       : value_to_string(value);
        }
        case FieldDescriptor::CPPTYPE_UINT32:
            return value_to_string(item ? r.GetRepeatedUInt32(message, field, index)
                                        : r.GetUInt32(message, field));
        case FieldDescriptor::CPPTYPE_UINT64:
            return value_to_string(static_cast<uint64_t>(item ? r.GetRepeatedUInt64(message, field, index)
                                                              : r.GetUInt64(message, field)));
        case FieldDescriptor::CPPTYPE_BOOL:
            return (item ? r.GetRepeatedBool(message, field, index) : r.GetBool(message, field)) ? "true"
                                                                                                 : "false";
        case FieldDescriptor::CPPTYPE_ENUM:
            return value_to_string(static_cast<int32_t>(item ? r.GetRepeatedEnumValue(message, field, index)
                                                             : r.GetEnumValue(message, field)));
        case FieldDescriptor::CPPTYPE_STRING:
            return item ? r.GetRepeatedString(message, field, index) : r.GetString(message, field);
        default:  // no family read here has 64-bit signed or floating fields
            return {};
    }
}

std::string fieldText(const Message& message, const FieldDescriptor* field, char separator) {
    if (!field->is_repeated()) return scalarText(message, field, -1);
    std::string joined;
    const int count = message.GetReflection()->FieldSize(message, field);
    for (int i = 0; i < count; ++i) {
        if (i > 0) joined += separator;
        joined += scalarText(message, field, i);
    }
    return joined;
}

// The present scalar fields, in ascending field numbers.
std::vector<const FieldDescriptor*> presentScalars(const Message& message) {
    std::vector<const FieldDescriptor*> fields;
    message.GetReflection()->ListFields(message, &fields);
    std::erase_if(fields,
                  [](const FieldDescriptor* f) { return f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE; });
    return fields;
}

}  // namespace

void write_field_params(const Message& message, IMPacketHeader& header) {
    for (const FieldDescriptor* field : presentScalars(message))
        set_text_param(header, field->name(), fieldText(message, field, ','));
}

void write_field_attributes(const Message& message, TiXmlElement& element, char separator) {
    for (const FieldDescriptor* field : presentScalars(message))
        element.SetAttribute(field->name(), fieldText(message, field, separator));
}

void print_field_body(const TiXmlNode& root, IMPacketHeader& header, std::string& body,
                      bool restoreLineBreaks) {
    std::string text = Pb2XmlPrinter::print(root);
    if (restoreLineBreaks) restore_raw_line_breaks(text);
    set_text_body_params(header, text);
    body = std::move(text);
}

}  // namespace kocore
