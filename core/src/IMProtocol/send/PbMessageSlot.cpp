// Lazily created sub-messages through reflection. The path is resolved once,
// when the slot is made; creation walks it with MutableMessage, which marks
// every step present, exactly as the generated mutable_x() accessors do.
#include "IMProtocol/send/PbMessageSlot.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <string>

namespace kocore {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

PbMessageSlot::PbMessageSlot(Message& message)
    : m_parent(&message), m_message(&message), m_type(message.GetDescriptor()) {}

PbMessageSlot::PbMessageSlot(Message& parent, std::initializer_list<std::string_view> path)
    : m_parent(&parent) {
    if (path.size() == 0 || path.size() > kMaxDepth) return;
    const Descriptor* type = parent.GetDescriptor();
    for (std::string_view name : path) {
        const FieldDescriptor* field = type->FindFieldByName(std::string(name));
        if (!field || field->is_repeated() || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return;
        m_path[m_depth++] = field;
        type = field->message_type();
    }
    m_type = type;
}

Message* PbMessageSlot::get() {
    if (m_message || !m_type) return m_message;
    Message* message = m_parent;
    for (std::size_t i = 0; i < m_depth; ++i)
        message = message->GetReflection()->MutableMessage(message, m_path[i]);
    m_message = message;
    return m_message;
}

}  // namespace kocore
