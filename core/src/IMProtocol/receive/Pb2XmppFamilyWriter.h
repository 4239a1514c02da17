// The body writer of the families whose packets are plain records: friend,
// group, contact and topic. Their elements mirror the schema: every present
// field becomes an attribute or a child element named after it, in
// field-number order, so one writer walks all of their messages through the
// descriptors and each handler only names its root elements. Pure functions,
// safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/receive/Pb2XmppMsgBody.h"
#include "IMProtocol/receive/Pb2XmppUtil.h"

#include <string>

#include <tinyxml.h>

namespace google::protobuf {
class Message;
}

namespace kocore {

class IMPacketHeader;

// How a family writes a repeated number or text field into one attribute:
// its items in order, joined by `separator`; enumeration items as their names
// in `enumNames` (when set) instead of their numbers.
struct Pb2XmppListStyle {
    char separator;
    const Pb2XmppNameTable* enumNames = nullptr;
};

// Fills `element` from `message`, field by field in ascending field numbers:
// - a present scalar field: an attribute (numbers in decimal, bool as "true"
//   or "false", texts unchanged);
// - a repeated scalar field with at least one item: one attribute, its items
//   joined as `style` says (an empty list writes nothing);
// - a present message field: a child element named after the field, filled
//   the same way;
// - a repeated message field named "<item>_set": a child element named after
//   the field, written also for an empty list, holding one element "<item>"
//   per item;
// - any other repeated message field: one child element per item, named
//   after the field.
// Returns 0, or kPb2XmppUnknownName (at once, with the element half filled)
// when an enumeration item has no name in the style's table.
int fill_family_element(const google::protobuf::Message& message, TiXmlElement& element,
                        const Pb2XmppListStyle& style);

// Appends to `parent` a new element `name` filled from `message`.
int append_family_element(TiXmlNode& parent, const std::string& name,
                          const google::protobuf::Message& message, const Pb2XmppListStyle& style);

// Appends to `parent` a new element `listName` holding one element
// `itemName` per item of `items` (a repeated message field), in item order;
// the list element is written also when there are no items.
template <typename Items>
int append_family_list(TiXmlNode& parent, const std::string& listName, const std::string& itemName,
                       const Items& items, const Pb2XmppListStyle& style) {
    auto* list = new TiXmlElement(listName);
    parent.LinkEndChild(list);
    for (const auto& item : items) {
        if (const int rc = append_family_element(*list, itemName, item, style); rc != kPb2XmppOk) return rc;
    }
    return kPb2XmppOk;
}

// Prints `document` in the default layout into `body` and, when that is not
// empty, sets "content-type" "text" and "content-length".
void finish_text_body(const TiXmlDocument& document, IMPacketHeader& header, std::string& body);

// The opening of a family packet: the common header steps, then one parameter
// per present field of the source message's `header`.
template <typename Source>
void open_family_packet(const ZTIMProtocol& envelope, const Source& source, const char* command, int32_t kind,
                        const char* method, IMPacketHeader& header) {
    open_header(envelope, header, command, kind, method);
    write_chat_header_params(source.header(), header);
}

// A body of the one element `name` filled from `message`; a null message
// (an absent sub-message) leaves the body empty. Returns as
// fill_family_element; on failure the body is left as it was.
int write_element_body(const google::protobuf::Message* message, const std::string& name,
                       const Pb2XmppListStyle& style, IMPacketHeader& header, std::string& body);

// A body of the list element `listName` with one `itemName` per item of
// `items`, written also for an empty list.
template <typename Items>
int write_list_body(const std::string& listName, const std::string& itemName, const Items& items,
                    const Pb2XmppListStyle& style, IMPacketHeader& header, std::string& body) {
    TiXmlDocument document;
    if (const int rc = append_family_list(document, listName, itemName, items, style); rc != kPb2XmppOk)
        return rc;
    finish_text_body(document, header, body);
    return kPb2XmppOk;
}

}  // namespace kocore
