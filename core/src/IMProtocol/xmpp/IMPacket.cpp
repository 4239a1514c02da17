// The older first-line packet and the process-wide packet sequence counter.
//
// The counter hands out the sequence numbers of the core's own commands and
// of the session's packets, so it is shared by every thread: a mutex that is
// constant-initialised (usable before main and during static destruction)
// guards it. Numbers in header values are read the way atoi reads them, but
// without atoi's undefined behaviour on overflow: values beyond the result
// type clamp (header codes) or wrap modulo 2^32 (the first line's sequence,
// which is an unsigned 32-bit field on the wire).
#include "IMProtocol/xmpp/IMPacket.h"

#include <strings.h>
#include <climits>
#include <cstring>
#include <mutex>

namespace kocore {
namespace {

constinit std::mutex s_seqLock;
constinit uint32_t s_seqNum = 0;

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi's grammar (leading white space, optional sign, digits) with the value
// clamped to the range of long long instead of overflowing.
long long decimalValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned long long magnitude = 0;
    const unsigned long long limit = negative ? 1ULL + LLONG_MAX : static_cast<unsigned long long>(LLONG_MAX);
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<long long>(magnitude);
    return magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
}

int intValue(const std::string& text) {
    const long long v = decimalValue(text);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

unsigned IMPacket::generateSeqNum() {
    std::lock_guard lock(s_seqLock);
    return s_seqNum++;
}

int IMPacket::parseFromBuffer(const char* src, int len) {
    if (src == nullptr || len < 2) return 0;
    const char* crlf = nullptr;
    for (int i = 0; i + 1 < len; ++i) {
        if (src[i] == '\r' && src[i + 1] == '\n') {
            crlf = src + i;
            break;
        }
    }
    if (crlf == nullptr) return 0;
    m_firstLine.assign(src, crlf);

    std::vector<std::string> tokens;
    std::size_t from = 0;
    for (;;) {
        const std::size_t space = m_firstLine.find(' ', from);
        tokens.push_back(m_firstLine.substr(from, space == std::string::npos ? space : space - from));
        if (space == std::string::npos) break;
        from = space + 1;
    }
    if (tokens.size() != 4 || tokens[2].empty()) return 0;

    bool isAck = false;
    switch (tokens[2][0]) {
        case 'R':
        case 'r':
        case 'N':
        case 'n':
            isAck = false;
            break;
        case 'A':
        case 'a':
            isAck = true;
            break;
        default:
            return 0;
    }
    m_command = tokens[0];
    m_version = tokens[1];
    m_isAck = isAck;
    m_seqNum = static_cast<uint32_t>(decimalValue(tokens[3]));
    return 1;
}

bool IMPacket::getPacketBuffer(unsigned char* dst, int& len) {
    std::size_t total = m_firstLine.size() + 2 + 2 + m_body.size();
    for (const std::string& line : m_headerLines) total += line.size() + 2;
    if (total > static_cast<std::size_t>(INT_MAX)) return false;
    len = static_cast<int>(total);
    if (dst == nullptr) return true;

    unsigned char* out = dst;
    const auto put = [&out](const std::string& text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    const std::string crlf = "\r\n";
    put(m_firstLine);
    put(crlf);
    for (const std::string& line : m_headerLines) {
        put(line);
        put(crlf);
    }
    put(crlf);
    put(m_body);
    return true;
}

bool IMPacket::findHeader(const std::string& name, std::string& value) const {
    for (const std::string& line : m_headerLines) {
        if (line.size() <= name.size() || line[name.size()] != ':') continue;
        if (strncasecmp(line.c_str(), name.c_str(), name.size()) != 0) continue;
        std::string rest = line.substr(line.find(':') + 1);
        value = RTrim(rest);
        return true;
    }
    return false;
}

std::string IMPacket::getHeader(std::string name) {
    std::string value;
    return findHeader(name, value) ? value : std::string();
}

int IMPacket::getTargetID() {
    std::string value;
    return findHeader("To", value) ? intValue(value) : 0;
}

int IMPacket::getResponseCode() {
    std::string value;
    return findHeader("Code", value) ? intValue(value) : -1;
}

bool IMPacket::fetchField(const unsigned char* buf, int len, int start, int* begin, int* end) {
    if (begin == nullptr || end == nullptr) return false;
    *begin = *end = start;
    if (buf == nullptr || start < 0 || start > len) return false;
    int p = start;
    while (p < len && buf[p] == ' ') ++p;
    *begin = p;
    while (p < len && buf[p] != ' ' && buf[p] != '\r' && buf[p] != '\n') ++p;
    *end = p;
    return *end > *begin;
}

std::string IMPacket::RTrim(std::string& s) {
    const std::size_t keep = s.find_last_not_of("\r\n");
    if (keep != std::string::npos) s.erase(keep + 1);
    return s;
}

}  // namespace kocore
