// Parser and writer of the text packet header.
//
// The grammar is the one the IM client writes and the converters read: a first
// line of four tokens, then "name: value" lines up to an empty line, lines
// ending at LF with one CR before it dropped. Buffers come straight off the
// wire or out of the client, so every step is bounded by the length it was
// given and never relies on a terminating NUL; a NUL inside a line only stops
// a token, as the client's own parser does. Numbers are read with from_chars,
// so an out-of-range sequence is a clean failure. Nothing is logged here; the
// callers know what a failure means and log it.
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <cstring>
#include <ostream>
#include <utility>

namespace kocore {
namespace {

// isspace() in the C locale, independent of the process locale.
bool isHeaderSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char toLowerAscii(unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

char toUpperAscii(unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

std::string bytes(const unsigned char* p, unsigned n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

const std::string& emptyString() {
    static const std::string empty;
    return empty;
}

}  // namespace

int get_token(const unsigned char* buf, unsigned len, unsigned pos, unsigned& tokenStart, unsigned& tokenLen,
              unsigned& next) {
    if (buf == nullptr) return -1;
    while (pos < len && buf[pos] != 0 && isHeaderSpace(buf[pos])) ++pos;
    if (pos >= len || buf[pos] == 0) return -1;
    unsigned end = pos + 1;  // the first byte belongs to the token whatever it is
    while (end < len && buf[end] != 0 && buf[end] != ':' && !isHeaderSpace(buf[end])) ++end;
    tokenStart = pos;
    tokenLen = end - pos;
    next = end < len ? end + 1 : len;
    return 0;
}

unsigned get_line(const unsigned char* buf, unsigned len, unsigned pos, unsigned& next) {
    if (buf == nullptr || pos >= len) {
        next = len;
        return 0;
    }
    const void* found = std::memchr(buf + pos, '\n', len - pos);
    if (found == nullptr) {
        next = len;
        return len - pos;
    }
    const auto lf = static_cast<unsigned>(static_cast<const unsigned char*>(found) - buf);
    next = lf + 1;
    unsigned lineLen = lf - pos;
    if (lineLen > 0 && buf[lf - 1] == '\r') --lineLen;
    return lineLen;
}

int parse_param_line(const unsigned char* line, unsigned len, std::string& name, std::string& value) {
    unsigned start = 0, tokenLen = 0, next = 0;
    if (get_token(line, len, 0, start, tokenLen, next) != 0) return -1;
    // Search the colon from the delimiter itself: "Content-Length:5" ends its
    // name at the colon that separates the value.
    unsigned colon = start + tokenLen;
    while (colon < len && line[colon] != 0 && line[colon] != ':') ++colon;
    if (colon >= len || line[colon] != ':') return -1;

    name.resize(tokenLen);
    for (unsigned i = 0; i < tokenLen; ++i) name[i] = toLowerAscii(line[start + i]);

    unsigned first = colon + 1, last = len;
    while (first < last && isHeaderSpace(line[first])) ++first;
    while (last > first && isHeaderSpace(line[last - 1])) --last;
    value = bytes(line + first, last - first);
    return 0;
}

IMPacketHeader::IMPacketHeader(std::string command, int32_t type, uint32_t sequence, std::string version)
    : m_command(std::move(command)), m_version(std::move(version)), m_type(type), m_sequence(sequence) {}

int IMPacketHeader::parse_first_line(const unsigned char* line, unsigned len) {
    unsigned start = 0, tokenLen = 0, pos = 0;

    if (get_token(line, len, pos, start, tokenLen, pos) != 0) return -1;
    m_command = bytes(line + start, tokenLen);

    if (get_token(line, len, pos, start, tokenLen, pos) != 0) return -1;
    m_version = bytes(line + start, tokenLen);

    if (get_token(line, len, pos, start, tokenLen, pos) != 0) return -1;
    std::string letter(tokenLen, '\0');
    for (unsigned i = 0; i < tokenLen; ++i) letter[i] = toUpperAscii(line[start + i]);
    const int type = parseType(letter);
    if (type == kTypeUnknown) return -1;
    m_type = type;

    if (get_token(line, len, pos, start, tokenLen, pos) != 0) return -1;
    // Digits from the token start; whatever follows them is ignored.
    const char* first = reinterpret_cast<const char*>(line + start);
    uint32_t sequence = 0;
    const auto [end, ec] = std::from_chars(first, first + tokenLen, sequence, 10);
    if (ec != std::errc() || end == first) return -1;
    m_sequence = sequence;
    return 0;
}

int IMPacketHeader::parse(const void* buf, unsigned len, unsigned& consumed) {
    const auto* bytesIn = static_cast<const unsigned char*>(buf);
    consumed = 0;
    m_params.clear();
    if (bytesIn == nullptr) return -1;

    unsigned next = 0;
    const unsigned firstLen = get_line(bytesIn, len, 0, next);
    if (parse_first_line(bytesIn, firstLen) != 0) return -1;
    consumed = next;

    std::string name, value;
    while (consumed < len) {
        const unsigned lineStart = consumed;
        const unsigned lineLen = get_line(bytesIn, len, lineStart, next);
        consumed = next;
        if (lineLen == 0) return 0;  // the empty line ends the header
        if (parse_param_line(bytesIn + lineStart, lineLen, name, value) != 0) return -1;
        // insertParam's rule (a present name fails), moving instead of copying.
        if (!m_params.try_emplace(std::move(name), std::move(value)).second) return -1;
    }
    return 0;
}

int IMPacketHeader::insertParam(const std::string& name, const std::string& value) {
    return m_params.emplace(name, value).second ? 0 : 1;
}

int IMPacketHeader::setParam(const std::string& name, const std::string& value) {
    m_params.insert_or_assign(name, value);
    return 0;
}

const std::string& IMPacketHeader::getParam(const std::string& name) const {
    const auto it = m_params.find(name);
    return it == m_params.end() ? emptyString() : it->second;
}

int IMPacketHeader::parseType(const std::string& letter) {
    if (letter == "R") return kTypeRequest;
    if (letter == "A") return kTypeAck;
    if (letter == "N") return kTypeNotify;
    return kTypeUnknown;
}

int IMPacketHeader::formatType(int type, std::string& out) {
    static constexpr char kLetters[] = "RAN";
    if (type < kTypeRequest || type > kTypeNotify) return -1;
    // assign(count, char) rather than = "R": GCC 12 warns falsely (-Wrestrict) on
    // the inlined short-string copy in Release builds.
    out.assign(1, kLetters[type - kTypeRequest]);
    return 0;
}

void IMPacketHeader::formatToString(std::string& out) const {
    std::string letter;
    formatType(m_type, letter);
    char sequence[16];
    const auto r = std::to_chars(sequence, sequence + sizeof sequence, m_sequence);

    std::size_t size = m_command.size() + m_version.size() + letter.size() + (r.ptr - sequence) + 5;
    for (const auto& [name, value] : m_params) size += name.size() + value.size() + 3;

    out.clear();
    out.reserve(size);
    out.append(m_command).append(1, ' ').append(m_version).append(1, ' ').append(letter).append(1, ' ');
    out.append(sequence, r.ptr).append("\r\n");
    for (const auto& [name, value] : m_params) out.append(name).append(1, ':').append(value).append("\r\n");
}

std::ostream& operator<<(std::ostream& os, const IMPacketHeader& header) {
    std::string text;
    header.formatToString(text);
    return os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace kocore
