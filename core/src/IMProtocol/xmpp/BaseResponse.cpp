// The parser of every text packet the core reads during login, and of the
// notifications the server batches. Input comes straight off the network, so
// it never reads past the given length, never trusts a declared length, and
// treats a malformed packet as "cannot parse" rather than guessing.
//
// A header line is split at its first colon only and may have an empty value:
// "v_url:a:b" carries "a:b", and "reason:" is a valid empty reason. Cutting at
// a second colon would corrupt values such as addresses, and refusing empty
// values would drop a whole kick-out notice over one blank field.
#include "IMProtocol/xmpp/BaseResponse.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>

namespace kocore {

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";
// White space as the classic locale has it: what is trimmed off the header,
// its lines and its first line.
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// Leading digits after optional blanks and a sign, 0 when there are none.
// Wraps modulo 2^32 like the client's unsigned sequence counter, so a
// sequence number above 2^31 still matches the command that carried it.
int32_t readDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool isWordBreak(char c) {
    return c == ' ' || c == '\t';
}

// Calls `piece` with each non-empty run of `text` between delimiters (runs of
// delimiters count as one), in order, until it answers false; returns how
// many pieces there were, or -1 when one was refused. A plain scan: a search
// for any of a set of characters costs a library call per character.
template <class Delimiter, class Piece>
int forEachPiece(std::string_view text, Delimiter isDelimiter, Piece&& piece) {
    int count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && !isDelimiter(text[end])) ++end;
        if (end > at) {
            if (!piece(text.substr(at, end - at))) return -1;
            ++count;
        }
        at = end + 1;
    }
    return count;
}

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::shared_ptr<BaseResponse> BaseResponse::parserResponse(const char* data, int length, int64_t logid) {
    if (!data || length <= 0) return nullptr;
    return parse(data, static_cast<std::size_t>(length), logid, true);
}

std::shared_ptr<BaseResponse> BaseResponse::parserResponse(const std::string& text, int64_t logid) {
    return parse(text.data(), text.size(), logid, false);
}

std::shared_ptr<BaseResponse> BaseResponse::parse(const char* data, std::size_t length, int64_t logid,
                                                  bool keepRawBody) {
    // As text the packet ends at its first zero byte; the raw body keeps
    // every byte up to the given length.
    const std::string_view all(data, length);
    const std::string_view text(data, strnlen(data, length));
    auto response = std::make_shared<BaseResponse>();
    std::string_view headerText = text;
    const std::size_t blank = text.find(kBlankLine);
    if (blank != std::string_view::npos) {
        headerText = text.substr(0, blank);
        const std::string_view rest = all.substr(blank + kBlankLine.size());
        if (keepRawBody) response->m_rawBody.emplace(rest);
        std::string body(rest.substr(0, strnlen(rest.data(), rest.size())));
        // Most bodies hold nothing to filter: they are kept as they are.
        response->m_body = body.find("&#x") == std::string::npos ? std::move(body) : filtrationString(body);
    }
    if (!response->splitHeader(headerText)) return nullptr;
    response->m_logId = logid;
    return response;
}

bool BaseResponse::splitHeader(std::string_view headerText) {
    // The text without its outer white space, cut at runs of line ends: the
    // first line, then one header per line; blank lines fall away.
    bool first = true;
    const int lines = forEachPiece(trimmed(headerText), isLineEnd, [&](std::string_view line) {
        if (!std::exchange(first, false)) return parseDetailInfo(line);
        return parseBasicInfo(line);
    });
    return lines > 0;
}

bool BaseResponse::parseBasicInfo(std::string_view firstLine) {
    // Words are cut at runs of blanks and tabs; a fifth and later are ignored.
    std::string_view words[4];
    int count = 0;
    forEachPiece(trimmed(firstLine), isWordBreak, [&](std::string_view word) {
        words[count++] = word;
        return count < 4;
    });
    if (count < 4) return false;
    m_command.assign(words[0]);
    m_version.assign(words[1]);
    m_packetType.assign(words[2]);
    m_seq = readDecimal(words[3]);
    return true;
}

bool BaseResponse::parseDetailInfo(std::string_view rawLine) {
    const std::string_view line = trimmed(rawLine);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    if (key == "code") {
        m_code = readDecimal(value);
    } else if (key == "content-length") {
        m_contentLength = readDecimal(value);
    } else if (key == "method") {
        m_method.assign(value);
    } else if (key == "content-type") {
        m_contentType.assign(value);
    } else {
        m_headers.emplace(std::string(key), std::string(value));
    }
    return true;
}

std::string BaseResponse::filtrationString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "&#x") == 0 && i + 4 < text.size() &&
            (text[i + 3] == '0' || text[i + 3] == '1') && isHex(text[i + 4])) {
            i += 4;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string BaseResponse::getHeadValue(const std::string& key) const {
    const auto found = m_headers.find(key);
    return found == m_headers.end() ? std::string() : found->second;
}

std::string BaseResponse::getStringValue(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? std::string(attribute.value()) : std::string();
}

void BaseResponse::copyBasics(const BaseResponse& other) {
    m_command = other.m_command;
    m_version = other.m_version;
    m_packetType = other.m_packetType;
    m_seq = other.m_seq;
    m_method = other.m_method;
    m_code = other.m_code;
    m_contentLength = other.m_contentLength;
    m_contentType = other.m_contentType;
    m_body = other.m_body;
}

}  // namespace kocore
