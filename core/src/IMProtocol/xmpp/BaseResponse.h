// BaseResponse: any text packet from the IM server, parsed into its first
// line, header lines and body.
//
// Thread affinity: built on the link's I/O thread; read-only after parsing, so
// any thread may read it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace kocore {

// A parsed packet: a plain value, built on the link's I/O thread and handed on
// by shared pointer; read-only after parsing, so any thread may read it.
//
// Layout: "<command> <version> <type> <seq>" (blanks or tabs, further words
// ignored), header lines "key:value" (split at the first colon; the value may
// be empty and keeps blanks after the colon), CR LF CR LF, body. Lines end in
// CR, LF or both; blank lines between header lines are skipped. "method",
// "code", "content-length" and "content-type" fill their own fields, every
// other key the header map. A repeated key keeps its first value in the map;
// a repeated named header keeps its last.
class BaseResponse {
public:
    BaseResponse() = default;
    virtual ~BaseResponse() = default;

    // Parses `length` bytes (need not end in a zero byte; nothing past the
    // length is read). Empty pointer when the packet cannot be parsed: no
    // first line of four words, or a header line without a colon.
    static std::shared_ptr<BaseResponse> parserResponse(const char* data, int length, int64_t logid);
    // The same over a text; keeps no raw body.
    static std::shared_ptr<BaseResponse> parserResponse(const std::string& text, int64_t logid);

    // Value of a header kept in the map; "" when absent. The four named
    // headers are not in the map.
    std::string getHeadValue(const std::string& key) const;
    // The attribute's value, "" when absent.
    static std::string getStringValue(const pugi::xml_node& node, const char* name);
    // Drops every "&#x" + [01] + hex digit: numeric references to control
    // characters, which an XML reader refuses. One pass; the ";" stays.
    static std::string filtrationString(const std::string& text);

    const std::string& command() const { return m_command; }
    const std::string& version() const { return m_version; }
    const std::string& packetType() const { return m_packetType; }  // "A" answer, "N" notification
    int32_t seqNum() const { return m_seq; }
    int64_t logId() const { return m_logId; }
    const std::string& method() const { return m_method; }
    int32_t code() const { return m_code; }
    int32_t contentLength() const { return m_contentLength; }
    const std::string& contentType() const { return m_contentType; }
    const std::string& body() const { return m_body; }  // filtered
    // The unfiltered bytes after the blank line with a zero byte appended;
    // nullptr when there is none (text form, or no blank line).
    const char* rawBody() const { return m_rawBody ? m_rawBody->c_str() : nullptr; }
    int32_t rawBodyLength() const { return m_rawBody ? static_cast<int32_t>(m_rawBody->size()) : 0; }
    const std::map<std::string, std::string>& headers() const { return m_headers; }

protected:
    // Copies the packet's own fields (not the header map, raw body or log id)
    // into a typed response.
    void copyBasics(const BaseResponse& other);

private:
    static std::shared_ptr<BaseResponse> parse(const char* data, std::size_t length, int64_t logid,
                                               bool keepRawBody);
    // Splits the header text into lines and reads them; false when invalid.
    bool splitHeader(std::string_view headerText);
    bool parseBasicInfo(std::string_view firstLine);
    bool parseDetailInfo(std::string_view line);

    std::string m_command;
    std::string m_version;
    std::string m_packetType;
    int32_t m_seq = 0;
    int64_t m_logId = 0;
    std::string m_method;
    int32_t m_code = 0;
    int32_t m_contentLength = 0;
    std::string m_contentType;
    std::string m_body;
    std::optional<std::string> m_rawBody;
    std::map<std::string, std::string> m_headers;
};

}  // namespace kocore
