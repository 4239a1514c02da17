// The header of the IM client's text packet: the first line (command, version,
// type letter, sequence) and the name-value lines up to the empty line.
//
// Many converter files include this header, so it stays light: no <sstream>
// or <iostream>; the stream operator is only declared here.
//
// Thread affinity: none; a value type, used by one thread at a time and
// copyable between threads.
#pragma once

#include <charconv>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <type_traits>

namespace kocore {

// Value types that the template setParam writes as text; strings and what
// converts to them take the string overload.
template <typename T>
concept IMPacketParamValue = !std::is_convertible_v<const T&, std::string>;

// Parser and writer of the text packet header. A plain value: one thread at a
// time, copyable between threads.
class IMPacketHeader {
public:
    // Packet types as the first line's letter encodes them.
    enum Type : int32_t { kTypeUnknown = 0, kTypeRequest = 1, kTypeAck = 2, kTypeNotify = 3 };

    // Iterated in ascending byte order of the names; names are unique.
    using ParamMap = std::map<std::string, std::string>;

    IMPacketHeader() = default;
    IMPacketHeader(std::string command, int32_t type, uint32_t sequence, std::string version);

    // Parses a header from the start of buf (which need not be NUL-terminated;
    // nothing at or past len is read). Returns 0 with consumed = bytes up to and
    // including the LF of the empty line (len when the input ends first), or -1.
    // Params present before the call are dropped; after a failure the fields hold
    // whatever was parsed up to it.
    int parse(const void* buf, unsigned len, unsigned& consumed);

    // The first line alone, without its line end: 0 or -1.
    int parse_first_line(const unsigned char* line, unsigned len);

    // 0 when added, 1 when the name is already present (its value stays).
    int insertParam(const std::string& name, const std::string& value);
    // Adds or replaces; names are stored as given. Returns 0.
    int setParam(const std::string& name, const std::string& value);
    // Any other value type, written as the stream output operator would (numbers
    // in decimal, bool as 1/0, a character as itself). Types beyond arithmetic
    // and enums go through std::ostringstream: include <sstream> to use them.
    template <IMPacketParamValue T>
    int setParam(const std::string& name, const T& value);

    // Exact lookup (parsed names are lower case). Absent: a reference to one
    // process-wide empty string.
    const std::string& getParam(const std::string& name) const;
    bool hasParam(const std::string& name) const { return m_params.count(name) != 0; }

    // "R" 1, "A" 2, "N" 3 (exactly one byte); anything else 0.
    static int parseType(const std::string& letter);
    // Sets out to the letter and returns 0; -1 with out untouched otherwise.
    static int formatType(int type, std::string& out);

    // "command version T sequence\r\n" then "name:value\r\n" per param. No empty
    // line: the caller appends CR LF before the body.
    void formatToString(std::string& out) const;

    const std::string& command() const { return m_command; }
    void setCommand(const std::string& command) { m_command = command; }
    const std::string& version() const { return m_version; }
    void setVersion(const std::string& version) { m_version = version; }
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    uint32_t sequence() const { return m_sequence; }
    void setSequence(uint32_t sequence) { m_sequence = sequence; }
    const ParamMap& params() const { return m_params; }

    friend bool operator==(const IMPacketHeader&, const IMPacketHeader&) = default;

private:
    std::string m_command;
    std::string m_version;
    int32_t m_type = kTypeUnknown;
    uint32_t m_sequence = 0;
    ParamMap m_params;
};

// Writes what formatToString gives.
std::ostream& operator<<(std::ostream& os, const IMPacketHeader& header);

// Parser steps, usable on their own. Positions are byte offsets into buf; no
// function reads at or past len.

// One token starting at pos: skips white space (a NUL ends the search), then
// takes the first byte unconditionally and every byte up to white space, NUL
// or ':'. next is just past that delimiter (at most len). 0, or -1 when only
// white space (or nothing) is left.
int get_token(const unsigned char* buf, unsigned len, unsigned pos, unsigned& tokenStart, unsigned& tokenLen,
              unsigned& next);

// Length of the line starting at pos without its LF and the one CR before it;
// next is the start of the following line (len when there is no LF).
unsigned get_line(const unsigned char* buf, unsigned len, unsigned pos, unsigned& next);

// "Name: value" into a lower-cased name and a value trimmed of white space.
// -1 when the line has no name or no ':' after it.
int parse_param_line(const unsigned char* line, unsigned len, std::string& name, std::string& value);

template <IMPacketParamValue T>
int IMPacketHeader::setParam(const std::string& name, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return setParam(name, std::string(value ? "1" : "0"));
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                         std::is_same_v<T, unsigned char>) {
        return setParam(name, std::string(1, static_cast<char>(value)));
    } else if constexpr (std::is_enum_v<T>) {
        // Promoted like an unscoped enum in a stream: a byte-sized enum is a number.
        return setParam(name, +static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_arithmetic_v<T>) {
        char text[64];
        std::to_chars_result r;
        if constexpr (std::is_floating_point_v<T>)
            r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
        else
            r = std::to_chars(text, text + sizeof text, value);
        return setParam(name, std::string(text, r.ptr));
    } else {
        // Dependent on T so that <sstream> is only needed where this branch is used.
        std::conditional_t<(sizeof(T) > 0), std::ostringstream, void> os;
        os << value;
        return setParam(name, os.str());
    }
}

}  // namespace kocore
