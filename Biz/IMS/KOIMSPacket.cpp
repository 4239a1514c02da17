// The text packet of the IM link: writer, parser and header readers.
//
// Parsing treats the command line and the header block as NUL-terminated text
// (a NUL there ends the part early) and the body as bytes. Lookups scan the
// header list in order and compare names without ASCII case; the reader is
// on the path of every received packet, so it neither copies the list nor
// allocates before a match.
#include "Biz/IMS/KOIMSPacket.h"

#include "Biz/IMS/KOIMSValueText.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/Util/UnicodeText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace ko {

namespace {

constexpr std::string_view kCRLF = "\r\n";

bool isUnsafeInHeader(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

bool isValidHeaderName(std::string_view name) {
    return !name.empty() &&
           std::none_of(name.begin(), name.end(), [](char c) { return isUnsafeInHeader(c) || c == ':'; });
}

// The value with every CR, LF and NUL removed: none of them may end the line early.
std::string cleanHeaderValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (!isUnsafeInHeader(c)) out += c;
    return out;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The value trimmed of white space and line breaks at both ends; the Unicode
// rule only runs when a non-ASCII byte stands at an end.
std::string trimmedValue(std::string_view value) {
    while (!value.empty() && isAsciiSpace(value.front())) value.remove_prefix(1);
    while (!value.empty() && isAsciiSpace(value.back())) value.remove_suffix(1);
    if (!value.empty() && (static_cast<unsigned char>(value.front()) >= 0x80 ||
                           static_cast<unsigned char>(value.back()) >= 0x80))
        return UnicodeText::trimWhiteSpaceAndNewlines(value);
    return std::string(value);
}

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the bytes are UTF-8; plain ASCII, the common case, without asking ICU.
bool isUtf8Text(std::string_view bytes) {
    return isAscii(bytes) || UnicodeText::isValidUtf8(bytes);
}

// The sequence field's number: the leading decimal integer, negative values
// taken modulo 2^32 as older writers printed them signed.
std::uint32_t sequenceValue(std::string_view field) {
    std::int64_t value = KOIMSValueText::longlongValue(field);
    value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string KOIMSPacket::versionText(std::uint32_t version) {
    return std::to_string(version & 0xFFFFu) + "." + std::to_string(version >> 16);
}

// --- Writing -------------------------------------------------------------------

int KOIMSPacket::addCmdLine(std::string_view cmd, std::uint32_t seq, bool isAck, std::uint32_t ver) {
    const std::string version = versionText(ver);
    std::string line;
    line.reserve(cmd.size() + version.size() + 16);
    line.append(cmd).append(" ").append(version).append(isAck ? " A " : " R ").append(std::to_string(seq));
    m_version = version;
    m_cmd = std::string(cmd);
    m_firstLine = std::move(line);
    m_ack = isAck;
    m_seq = seq;
    return 1;
}

int KOIMSPacket::appendHeaderLine(std::string line) {
    m_headers.push_back(std::move(line));
    return 1;
}

int KOIMSPacket::addHeader(std::string_view name, std::string_view value) {
    if (!isValidHeaderName(name) || value.empty()) return 0;
    return appendHeaderLine(std::string(name) + ":" + cleanHeaderValue(value));
}

int KOIMSPacket::addHeaderValueCanbeNull(std::string_view name, std::string_view value) {
    if (!isValidHeaderName(name)) return 0;
    return appendHeaderLine(std::string(name) + ":" + cleanHeaderValue(value));
}

int KOIMSPacket::addIntHeader(std::string_view name, std::uint32_t value) {
    if (!isValidHeaderName(name)) return 0;
    return appendHeaderLine(std::string(name) + ":" + std::to_string(value));
}

int KOIMSPacket::addLonglongHeader(std::string_view name, std::int64_t value) {
    if (!isValidHeaderName(name)) return 0;
    return appendHeaderLine(std::string(name) + ":" + std::to_string(value));
}

int KOIMSPacket::addTextContent(std::string_view text) {
    if (text.empty()) return 0;
    std::string filtered = filterXML(text);
    const auto length = static_cast<std::uint32_t>(filtered.size());
    m_content = std::move(filtered);
    m_bodyIsText = true;
    addIntHeader("Content-Length", length);
    addHeader("Content-Type", "text");
    return endHeader();
}

// --- Serialising -----------------------------------------------------------------

std::string KOIMSPacket::getPacketHeadBuffer() const {
    std::size_t size = m_firstLine.size() + 2;
    for (const auto& header : m_headers) size += header.size() + 2;
    std::string out;
    out.reserve(size + 2 + m_content.size());
    out.append(m_firstLine).append(kCRLF);
    for (const auto& header : m_headers) out.append(header).append(kCRLF);
    return out;
}

std::string KOIMSPacket::getPacketBuffer() const {
    std::string out = getPacketHeadBuffer();
    out.append(kCRLF);
    out.append(m_content);
    return out;
}

// --- Parsing ---------------------------------------------------------------------

bool KOIMSPacket::getKeyAttribute_NoParse(const char* buffer, std::int32_t length, std::uint32_t& seq,
                                          std::string& version, std::string& cmd, bool& isAck) {
    if (buffer == nullptr || length < 2) return false;
    const auto size = static_cast<std::size_t>(length);
    std::size_t lineEnd = size;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (buffer[i] == '\0') return false;
        if (buffer[i] == '\r' && buffer[i + 1] == '\n') {
            lineEnd = i;
            break;
        }
    }
    if (lineEnd == size) return false;

    std::size_t pos = 0;
    std::string_view fields[4];
    for (auto& field : fields) {
        while (pos < lineEnd && buffer[pos] == ' ') ++pos;
        const std::size_t start = pos;
        while (pos < lineEnd && buffer[pos] != ' ' && buffer[pos] != '\r' && buffer[pos] != '\n') ++pos;
        const std::size_t fieldLength = pos - start;
        if (fieldLength == 0 || fieldLength > kMaxFirstLineField) return false;
        field = std::string_view(buffer + start, fieldLength);
    }
    if (!isUtf8Text(fields[0]) || !isUtf8Text(fields[1])) return false;

    bool ack = false;
    switch (fields[2][0]) {
        case 'A':
        case 'a':
            ack = true;
            break;
        case 'R':
        case 'r':
        case 'N':
        case 'n':
            break;
        default:
            return false;
    }
    cmd.assign(fields[0]);
    version.assign(fields[1]);
    isAck = ack;
    seq = sequenceValue(fields[3]);
    return true;
}

int KOIMSPacket::buildHeaders(const char* bytes, std::int32_t length) {
    if (bytes == nullptr || length < 0) return 0;
    std::string_view block(bytes, static_cast<std::size_t>(length));
    if (const auto nul = block.find('\0'); nul != std::string_view::npos) block = block.substr(0, nul);
    m_headers.reserve(m_headers.size() + 24);
    while (true) {
        const std::size_t end = block.find(kCRLF);
        if (end == std::string_view::npos || end == 0) break;  // unterminated rest, or the empty line
        m_headers.emplace_back(block.substr(0, end));
        block.remove_prefix(end + 2);
    }
    return 1;
}

int KOIMSPacket::parseFromBuffer(const char* buffer, std::int32_t length) {
    if (buffer == nullptr || length <= 0) return 0;
    // The command line and the header block end at the first NUL byte.
    const std::string_view all(buffer, static_cast<std::size_t>(length));
    const std::string_view text = all.substr(0, std::min(all.size(), all.find('\0')));

    const std::size_t lineEnd = text.find(kCRLF);
    if (lineEnd == std::string_view::npos) return 0;
    const std::string_view firstLine = text.substr(0, lineEnd);
    m_firstLine = isUtf8Text(firstLine) ? std::string(firstLine) : std::string();

    std::uint32_t seq = 0;
    std::string version, cmd;
    bool ack = false;
    if (!getKeyAttribute_NoParse(buffer, length, seq, version, cmd, ack)) return 0;
    m_version = std::move(version);
    m_cmd = std::move(cmd);
    m_ack = ack;
    m_seq = seq;

    const std::size_t headerStart = lineEnd + 2;
    const std::size_t blank = text.find("\r\n\r\n", headerStart);
    if (blank == std::string_view::npos) {
        // No blank line: the terminated lines are headers, there is no body.
        const std::string_view rest = text.substr(headerStart);
        buildHeaders(rest.data(), static_cast<std::int32_t>(rest.size()));
        return 1;
    }
    buildHeaders(text.data() + headerStart, static_cast<std::int32_t>(blank + 2 - headerStart));

    std::int64_t declared = getContentLength();
    std::string content;
    if (declared >= 1) {
        const std::size_t bodyStart = blank + 4;
        const std::size_t remaining = all.size() - bodyStart;
        if (static_cast<std::uint64_t>(declared) > remaining) {
            char line[128];
            std::snprintf(line, sizeof line, "Packet Content Length Error: content-length:%lld real_len=%lld",
                          static_cast<long long>(declared), static_cast<long long>(remaining));
            LogHelper::logWithLevel(LogHelper::kError, LogHelper::tag(__func__, __LINE__), line);
            declared = static_cast<std::int64_t>(remaining);
        }
        content.assign(all.substr(bodyStart, static_cast<std::size_t>(declared)));
    }
    const bool isText = !content.empty() && (isBinaryPacket() ? isAscii(content) : isUtf8Text(content));
    m_content = std::move(content);
    m_bodyIsText = isText;
    return 1;
}

// --- Reading ---------------------------------------------------------------------

std::optional<std::string_view> KOIMSPacket::findHeaderEntry(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    for (const std::string& entry : m_headers) {
        if (entry.size() <= name.size() || entry[name.size()] != ':') continue;
        if (equalsIgnoringAsciiCase(std::string_view(entry).substr(0, name.size()), name))
            return std::string_view(entry).substr(name.size() + 1);
    }
    return std::nullopt;
}

std::optional<std::string> KOIMSPacket::getHeader(std::string_view name) const {
    const auto value = findHeaderEntry(name);
    if (!value) return std::nullopt;
    return trimmedValue(*value);
}

std::optional<std::int64_t> KOIMSPacket::numberHeader(std::string_view name, bool asFlag) const {
    // The common case reads the value in place: numbers skip leading ASCII
    // white space themselves and stop at the first other character.
    const auto value = findHeaderEntry(name);
    if (!value) return std::nullopt;
    if (value->empty() || static_cast<unsigned char>(value->front()) < 0x80)
        return asFlag ? KOIMSValueText::boolValue(*value) : KOIMSValueText::longlongValue(*value);
    const std::string trimmed = getHeader(name).value_or(std::string());
    return asFlag ? KOIMSValueText::boolValue(trimmed) : KOIMSValueText::longlongValue(trimmed);
}

std::int32_t KOIMSPacket::getIntHeader(std::string_view name, std::int32_t defalut) const {
    const auto value = numberHeader(name, false);
    if (!value) return defalut;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        *value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t KOIMSPacket::getLonglongHeader(std::string_view name, std::int64_t defalut) const {
    return numberHeader(name, false).value_or(defalut);
}

bool KOIMSPacket::getBoolHeader(std::string_view name, bool defalut) const {
    const auto value = numberHeader(name, true);
    return value ? *value != 0 : defalut;
}

std::string KOIMSPacket::getStringHeader(std::string_view name, std::string_view defalut) const {
    auto value = getHeader(name);
    return value ? std::move(*value) : std::string(defalut);
}

std::int32_t KOIMSPacket::getResponseCode() const {
    return getIntHeader("Code", -1);
}

std::int64_t KOIMSPacket::getSourceI() const {
    return getLonglongHeader("From", 0);
}

std::int64_t KOIMSPacket::getTargetID() const {
    return getLonglongHeader("To", 0);
}

std::int32_t KOIMSPacket::getContentLength() const {
    return getIntHeader("content-length", 0);
}

bool KOIMSPacket::isBinaryPacket() const {
    const auto value = getHeader("content-type");
    return value && equalsIgnoringAsciiCase(*value, "binary");
}

std::string KOIMSPacket::getContent() const {
    return m_content;
}

std::optional<std::string> KOIMSPacket::getTextContent() const {
    // Bytes that are no text in the body's encoding (ASCII for binary bodies,
    // UTF-8 otherwise) have no text form.
    if (m_content.empty() || !m_bodyIsText) return std::nullopt;
    return filterXML(m_content);
}

std::string KOIMSPacket::filterXML(std::string_view text) {
    return MiscHelper::filterInvalidXml(text);
}

// --- Fields ----------------------------------------------------------------------

std::optional<std::string> KOIMSPacket::getCmd() const {
    return m_cmd.empty() ? std::nullopt : std::optional<std::string>(m_cmd);
}

std::optional<std::string> KOIMSPacket::getVersion() const {
    return m_version.empty() ? std::nullopt : std::optional<std::string>(m_version);
}

std::string KOIMSPacket::wsFirstLine() const {
    return m_firstLine;
}

std::string KOIMSPacket::wsCmd() const {
    return m_cmd;
}

std::string KOIMSPacket::wsVersion() const {
    return m_version;
}

std::vector<std::string> KOIMSPacket::headers() const {
    return m_headers;
}

std::int32_t KOIMSPacket::iLenContent() const {
    return static_cast<std::int32_t>(m_content.size());
}

std::optional<std::string> KOIMSPacket::bodyContent() const {
    return m_bodyIsText ? std::optional<std::string>(m_content) : std::nullopt;
}

}  // namespace ko
