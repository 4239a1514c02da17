// The shared field formats of the receipt, user, query and configuration
// handlers. Presence is the has-bit of proto2: a field the server set is
// written even when it holds 0 or the empty text, and the reflection lists
// present fields in ascending field numbers, which is the order the packets
// carry them in.
#include "IMProtocol/receive/Pb2XmppFieldWriter.h"

#include "IMProtocol/receive/Pb2XmlPrinter.h"
#include "IMProtocol/receive/Pb2XmppMsgBody.h"
#include "IMProtocol/receive/Pb2XmppUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <vector>

namespace kocore {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

std::string fieldText(const Message& message, const FieldDescriptor* field, char separator) {
    if (!field->is_repeated()) return pb2xmpp_field_text(message, field, -1);
    std::string joined;
    const int count = message.GetReflection()->FieldSize(message, field);
    for (int i = 0; i < count; ++i) {
        if (i > 0) joined += separator;
        joined += pb2xmpp_field_text(message, field, i);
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
