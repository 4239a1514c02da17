// Writing the plain fields of a received envelope's messages as header
// parameters and XML attributes, walked through the schema's descriptors.
//
// In the families of receipts, users, queries and configuration every header
// parameter and every attribute is a present field under its own schema name,
// written in field-number order. These writers hold the formats those
// families share, so a handler only lays out its elements. Pure functions,
// safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <string>

#include <tinyxml.h>

namespace google::protobuf {
class Message;
}

namespace kocore {

class IMPacketHeader;

// One parameter per present scalar field of `message` (a repeated one when it
// has at least one item, its items joined by ","), in field-number order:
// uint32, fixed32, uint64 and sint32 in unsigned decimal (a sint32 keeps its
// 32 bits, so -1 is "4294967295"), int32 in signed decimal, an enumeration by
// its number, bool as "true" or "false", texts and bytes as they are. Texts go through
// set_text_param, so a line break cannot forge a header line. Message fields
// are skipped.
void write_field_params(const google::protobuf::Message& message, IMPacketHeader& header);

// One attribute of `element` per present scalar field of `message`, in the
// formats above (a repeated one joined by `separator`), in field-number order. Message fields are skipped:
// the handler lays out children itself. Bytes keep their length: a zero byte reaches the printer.
void write_field_attributes(const google::protobuf::Message& message, TiXmlElement& element,
                            char separator = ',');

// Appends to `parent` one element `name` per item of `items` (a repeated
// message field), in item order, each with its item's fields as attributes.
// Returns the last element appended, or null for an empty list.
template <typename Items>
TiXmlElement* append_field_elements(TiXmlElement& parent, const char* name, const Items& items) {
    TiXmlElement* last = nullptr;
    for (const auto& item : items) {
        last = new TiXmlElement(name);
        write_field_attributes(item, *last);
        parent.LinkEndChild(last);
    }
    return last;
}

// Prints `root` in the default layout into `body`, first turning the
// references of line feed, tab and carriage return back into the characters
// when `restoreLineBreaks` is set, then sets the text body's content
// parameters.
void print_field_body(const TiXmlNode& root, IMPacketHeader& header, std::string& body,
                      bool restoreLineBreaks = false);

}  // namespace kocore
