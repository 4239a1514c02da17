// The chat message's header parameters and message body, walked through the
// schema's descriptors. The three chat message types carry the same tree
// under different generated classes; walking by descriptor writes all three
// with one writer, and the field-number order that the rules of the body and
// of the header ask for is the order in which the reflection lists present
// fields.
//
// Ordering of the body: every child of `msg` is keyed by its index field (a
// uint32 read as a signed 32-bit value, so 2^31 and above sort first); equal
// keys keep the order of insertion, which is the order of the fields and of
// the items. An item without an index gets key 0; a font or risk without its
// index makes the whole body fail.
#include "IMProtocol/receive/Pb2XmppMsgBody.h"

#include "IMProtocol/receive/Pb2XmlPrinter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/receive/Pb2XmppUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kocore {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

constexpr std::string_view kIndexSuffix = "_index";

bool isIndexField(const FieldDescriptor* field) {
    const std::string& name = field->name();
    return name.size() > kIndexSuffix.size() &&
           std::string_view(name).substr(name.size() - kIndexSuffix.size()) == kIndexSuffix;
}

template <typename T>
std::string decimal(T value) {
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

}  // namespace

std::string pb2xmpp_field_text(const Message& message, const FieldDescriptor* field, int index) {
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
        case FieldDescriptor::CPPTYPE_INT64:
            return decimal(item ? r.GetRepeatedInt64(message, field, index) : r.GetInt64(message, field));
        case FieldDescriptor::CPPTYPE_BOOL:
            return (item ? r.GetRepeatedBool(message, field, index) : r.GetBool(message, field)) ? "true"
                                                                                                 : "false";
        case FieldDescriptor::CPPTYPE_ENUM:
            return decimal(item ? r.GetRepeatedEnumValue(message, field, index)
                                : r.GetEnumValue(message, field));
        case FieldDescriptor::CPPTYPE_STRING:
            return item ? r.GetRepeatedString(message, field, index) : r.GetString(message, field);
        case FieldDescriptor::CPPTYPE_FLOAT:
            return decimal(item ? r.GetRepeatedFloat(message, field, index) : r.GetFloat(message, field));
        case FieldDescriptor::CPPTYPE_DOUBLE:
            return decimal(item ? r.GetRepeatedDouble(message, field, index) : r.GetDouble(message, field));
        case FieldDescriptor::CPPTYPE_MESSAGE:
            break;
    }
    return {};
}

namespace {

// Sets attribute `field` of `element` from a present scalar field.
void setAttribute(TiXmlElement& element, const Message& message, const FieldDescriptor* field) {
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
        std::string scratch;
        element.SetAttribute(field->name(),
                             message.GetReflection()->GetStringReference(message, field, &scratch));
    } else {
        element.SetAttribute(field->name(), pb2xmpp_field_text(message, field));
    }
}

std::vector<const FieldDescriptor*> presentFields(const Message& message) {
    std::vector<const FieldDescriptor*> fields;
    message.GetReflection()->ListFields(message, &fields);  // ascending field numbers
    return fields;
}

// The to-do's recipient list, which is written under names of its own.
bool isTodoRecipients(const FieldDescriptor* field) {
    return field->name() == "recipients" && field->containing_type()->name() == "Todomsg";
}

void appendTodoRecipients(const Message& todo, TiXmlElement& element) {
    const FieldDescriptor* field = todo.GetDescriptor()->FindFieldByName("recipients");
    if (!field || !field->is_repeated() || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return;
    auto* recipients = new TiXmlElement("recipients");
    element.LinkEndChild(recipients);
    const Reflection& r = *todo.GetReflection();
    for (int i = 0; i < r.FieldSize(todo, field); ++i) {
        auto* recipient = new TiXmlElement("recipient");
        fill_chat_element(r.GetRepeatedMessage(todo, field, i), *recipient);
        recipients->LinkEndChild(recipient);
    }
}

std::unique_ptr<TiXmlElement> childElement(const Message& message, const FieldDescriptor* field) {
    auto child = std::make_unique<TiXmlElement>(field->name());
    fill_chat_element(message, *child);
    return child;
}

// One child of `msg` with its order key.
struct Keyed {
    int32_t key;
    std::unique_ptr<TiXmlElement> element;
};

// The key of item `item` of `field` (-1: a single field); false when a single
// field has no index.
bool orderKey(const Message& msg, const FieldDescriptor* field, int item, int32_t& key) {
    const Reflection& r = *msg.GetReflection();
    const FieldDescriptor* index =
        msg.GetDescriptor()->FindFieldByName(field->name() + std::string(kIndexSuffix));
    if (item < 0) {
        if (!index || index->is_repeated() || !r.HasField(msg, index)) return false;
        key = static_cast<int32_t>(r.GetUInt32(msg, index));
        return true;
    }
    key = index && index->is_repeated() && item < r.FieldSize(msg, index)
              ? static_cast<int32_t>(r.GetRepeatedUInt32(msg, index, item))
              : 0;
    return true;
}

}  // namespace

void write_chat_header_params(const Message& header, IMPacketHeader& out) {
    for (const FieldDescriptor* field : presentFields(header)) {
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) continue;
        if (!field->is_repeated()) {
            set_text_param(out, field->name(), pb2xmpp_field_text(header, field));
            continue;
        }
        const char separator = field->name() == "ack2" ? ';' : ',';
        std::string joined;
        const int count = header.GetReflection()->FieldSize(header, field);
        for (int i = 0; i < count; ++i) {
            if (i > 0) joined += separator;
            joined += pb2xmpp_field_text(header, field, i);
        }
        set_text_param(out, field->name(), joined);
    }
}

void fill_chat_element(const Message& message, TiXmlElement& element) {
    const Reflection& r = *message.GetReflection();
    for (const FieldDescriptor* field : presentFields(message)) {
        if (isIndexField(field)) continue;
        if (isTodoRecipients(field)) continue;  // written last, below: it is the to-do's last field
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
            // The body has no repeated scalar outside the index lists.
            if (!field->is_repeated()) setAttribute(element, message, field);
            continue;
        }
        if (!field->is_repeated()) {
            element.LinkEndChild(childElement(r.GetMessage(message, field), field).release());
            continue;
        }
        for (int i = 0; i < r.FieldSize(message, field); ++i)
            element.LinkEndChild(childElement(r.GetRepeatedMessage(message, field, i), field).release());
    }
    if (message.GetDescriptor()->name() == "Todomsg") appendTodoRecipients(message, element);
}

TiXmlElement* write_text_element(const Message& text) {
    auto* element = new TiXmlElement("text");
    fill_chat_element(text, *element);
    return element;
}

int write_chat_msg_body(const Message* msg, IMPacketHeader& header, std::string& body) {
    if (!msg) {
        body.clear();
        return kPb2XmppOk;
    }
    const Reflection& r = *msg->GetReflection();
    std::vector<Keyed> children;
    for (const FieldDescriptor* field : presentFields(*msg)) {
        if (isIndexField(field) || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
        if (!field->is_repeated()) {
            int32_t key = 0;
            if (!orderKey(*msg, field, -1, key)) return kPb2XmppBadBody;
            children.push_back({key, childElement(r.GetMessage(*msg, field), field)});
            continue;
        }
        for (int i = 0; i < r.FieldSize(*msg, field); ++i) {
            int32_t key = 0;
            orderKey(*msg, field, i, key);
            children.push_back({key, childElement(r.GetRepeatedMessage(*msg, field, i), field)});
        }
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });

    TiXmlElement root("msg");
    for (Keyed& child : children) root.LinkEndChild(child.element.release());
    std::string text = Pb2XmlPrinter::printOneLine(root);
    restore_raw_line_breaks(text);
    set_text_body_params(header, text);
    body = std::move(text);
    return kPb2XmppOk;
}

}  // namespace kocore
