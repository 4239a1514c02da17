// The chat message's parts as text: its header parameters and its one-line
// XML message body, written from the header and body messages of any of the
// three chat message types (notice, sync notice, request). Pure functions,
// safe from any thread.
//
// The writers follow the schema: every present field becomes a parameter, an
// attribute or a child element named after it, in field-number order, so one
// writer serves the three message types, whose trees share their names and
// numbers and differ only in a few fields and types.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <string>

class TiXmlElement;

namespace google::protobuf {
class FieldDescriptor;
class Message;
}  // namespace google::protobuf

namespace kocore {

class IMPacketHeader;

// The text of a present scalar field of `message`, or of item `index` of a
// repeated one: numbers in decimal (signed ones with their "-", except a
// sint32, which goes out as the unsigned number of its bits), bool as
// "true" or "false", texts and bytes unchanged; the empty text for a message
// field.
std::string pb2xmpp_field_text(const google::protobuf::Message& message,
                               const google::protobuf::FieldDescriptor* field, int index = -1);

// One header parameter per present field of `header`, in field-number order:
// numbers in decimal (a negative int32 with its "-"), texts through
// set_text_param, a repeated field with at least one item as its items joined
// by "," ("ack2" by ";").
void write_chat_header_params(const google::protobuf::Message& header, IMPacketHeader& out);

// Fills `element` from `message`: an attribute per present scalar field (u32
// and u64 in decimal, bool as "true" or "false", texts and bytes unchanged),
// a child element per present message field and per item of a repeated one,
// all in field-number order; fields named "*_index" are never written. The
// to-do's recipient list is the one exception: a `recipients` element, always,
// holding one `recipient` per item.
void fill_chat_element(const google::protobuf::Message& message, TiXmlElement& element);

// A new, unlinked `text` element for one text item of a chat message.
TiXmlElement* write_text_element(const google::protobuf::Message& text);

// The message body of a chat message whose contents are `msg` (null when the
// message has none, which gives the empty body): the root `msg` with its
// children ordered by their "*_index" keys, printed on one line, with raw
// line feeds, tabs and carriage returns restored; then the content parameters
// when the body is not empty. Returns 0, or kPb2XmppBadBody when `font` or
// `risk` comes without its index, leaving `body` untouched.
int write_chat_msg_body(const google::protobuf::Message* msg, IMPacketHeader& header, std::string& body);

}  // namespace kocore
