// Helpers that every envelope-to-text handler shares: decimal numbers, header
// parameters from text fields, the two body forms with their content
// parameters, and the three tables that turn enumeration values into
// attribute names. All are pure functions of their arguments and constant
// tables, safe from any thread.
//
// Thread affinity: none; pure functions and constant tables, safe from any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kocore {

class IMPacketHeader;

// Decimal text of a number: digits only, a leading "-" for a negative signed
// value, no leading zeros, no grouping.
std::string value_to_string(uint32_t value);
std::string value_to_string(uint64_t value);
std::string value_to_string(int32_t value);

// Sets a parameter from a text field of the envelope. A carriage return or
// line feed in the value would end the parameter's line and start a forged
// one, so each becomes a blank; every other byte is copied unchanged.
void set_text_param(IMPacketHeader& header, const std::string& name, std::string_view value);

// The one-line copy of a header value, as set_text_param stores it.
std::string header_safe_value(std::string_view value);

// The content parameters of a finished body: "content-type" ("text" or
// "binary") and "content-length" (bytes, decimal); neither for an empty body.
void set_text_body_params(IMPacketHeader& header, const std::string& body);
void set_binary_body_params(IMPacketHeader& header, const std::string& body);

// Turns the character references of line feed, tab and carriage return
// ("&#x0A;", "&#x09;", "&#x0D;", upper-case digits only) back into the raw
// characters, in place. Every other reference stays.
void restore_raw_line_breaks(std::string& body);

// An enumeration's attribute names by value. Value 0 (each enumeration's
// DEFAULT) and values past the last have no name.
struct Pb2XmppNameTable {
    std::span<const char* const> names;  // names[0] is null: DEFAULT has none

    // The name of `value`, or null when the table has none.
    const char* find(int value) const {
        return value > 0 && static_cast<std::size_t>(value) < names.size() ? names[value] : nullptr;
    }
};

extern const Pb2XmppNameTable pb2xmpp_user_field_type_map;       // FamilyUser.FieldType, 36 names
extern const Pb2XmppNameTable pb2xmpp_user_data_field_type_map;  // FamilyUser.DataFieldType, 7 names
extern const Pb2XmppNameTable pb2xmpp_contact_field_type_map;    // FamilyContact.FieldType, 29 names

// The names of `values` joined by ";" (no blanks, none at the end) into
// `out`. Returns 0, or kPb2XmppUnknownName with `out` untouched when a value
// has no name. An empty list gives the empty text.
int join_field_names(std::span<const int> values, const Pb2XmppNameTable& table, std::string& out);

}  // namespace kocore
