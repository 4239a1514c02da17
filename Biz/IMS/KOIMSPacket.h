// ko::KOIMSPacket: the text packet that the protocol modules exchange with the
// IM core.
//
//     msg 1.5 R 57\r\n            command word, version, kind (R, A, N), sequence
//     method:msg_request\r\n      "name:value" header lines, in wire order
//     Content-Length:9\r\n
//     Content-Type:text\r\n
//     \r\n                        blank line
//     <body>                      exactly Content-Length bytes, text or binary
//
// Writers return 1, or 0 when they refuse and leave the packet unchanged.
// Header values lose every CR, LF and NUL, and a name holding one of them or a
// colon is refused, so no value or name can start a header line of its own.
// Lookups match names without regard to ASCII case and take the first entry.
//
// The sequence number is written unsigned and read back in either form (an
// unsigned number up to 2^32 - 1, or a negative one as older peers wrote it),
// so a request of any sequence number can be matched with its answer.
//
// Thread affinity: a plain value with no lock inside. A packet is built or
// parsed on one thread and then handed on to another queue by moving or
// copying it (or by passing on its only pointer); two threads never touch one
// packet at once. Const reads of a packet nobody changes are safe anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class KOIMSPacket {
public:
    // Where the client sends a packet (`type`).
    enum Destination : std::int32_t { kIMServer = 0, kPublicAccount = 1 };
    static constexpr std::uint64_t kDefaultTimeoutLength = 10;  // seconds
    // The longest field of the command line, in bytes.
    static constexpr std::size_t kMaxFirstLineField = 30;

    KOIMSPacket() = default;
    KOIMSPacket(const KOIMSPacket&) = default;
    KOIMSPacket& operator=(const KOIMSPacket&) = default;
    KOIMSPacket(KOIMSPacket&&) noexcept = default;
    KOIMSPacket& operator=(KOIMSPacket&&) noexcept = default;

    // "major.minor" of a packed version: major in the low 16 bits, minor in the
    // high 16 bits (65544 gives "8.1").
    static std::string versionText(std::uint32_t version);

    // --- Writing ---------------------------------------------------------------
    int addCmdLine(std::string_view cmd, std::uint32_t seq, bool isAck, std::uint32_t ver);
    // Refuses an empty or unsafe name and an empty value.
    int addHeader(std::string_view name, std::string_view value);
    // As addHeader, but an empty value writes "name:".
    int addHeaderValueCanbeNull(std::string_view name, std::string_view value);
    int addIntHeader(std::string_view name, std::uint32_t value);
    int addLonglongHeader(std::string_view name, std::int64_t value);
    int endHeader() { return 1; }
    // Refuses an empty text. Stores the filtered text's UTF-8 bytes as the body
    // and appends "Content-Length" (bytes) and "Content-Type:text", so modules
    // add their own headers first.
    int addTextContent(std::string_view text);

    // --- Serialising -----------------------------------------------------------
    // Command line, header lines, blank line, body.
    std::string getPacketBuffer() const;
    // Command line and header lines only, each with its CR LF.
    std::string getPacketHeadBuffer() const;

    // --- Parsing ---------------------------------------------------------------
    // Fills an empty packet from received bytes; 1, or 0 when there is no
    // buffer, no CR LF or the command line is rejected (the first line is kept
    // even then). A body shorter than its Content-Length is logged and kept.
    int parseFromBuffer(const char* buffer, std::int32_t length);
    // The four fields of the command line; false when it is rejected.
    static bool getKeyAttribute_NoParse(const char* buffer, std::int32_t length, std::uint32_t& seq,
                                        std::string& version, std::string& cmd, bool& isAck);
    // Splits a header block at CR LF into entries, up to the first empty one;
    // 0 when there are no bytes.
    int buildHeaders(const char* bytes, std::int32_t length);

    // --- Reading ---------------------------------------------------------------
    std::optional<std::string> getCmd() const;
    std::optional<std::string> getVersion() const;
    std::uint32_t getSeqNum() const { return m_seq; }
    bool isAck() const { return m_ack; }
    // The trimmed value of the first entry "name:..." (name without case).
    std::optional<std::string> getHeader(std::string_view name) const;
    std::int32_t getIntHeader(std::string_view name, std::int32_t defalut) const;
    std::int64_t getLonglongHeader(std::string_view name, std::int64_t defalut) const;
    bool getBoolHeader(std::string_view name, bool defalut) const;
    std::string getStringHeader(std::string_view name, std::string_view defalut) const;
    // "Code", -1 when absent.
    std::int32_t getResponseCode() const;
    // "From" and "To", 0 when absent.
    std::int64_t getSourceI() const;
    std::int64_t getTargetID() const;
    // "content-length", 0 when absent.
    std::int32_t getContentLength() const;
    // "content-type" is "binary", ignoring case.
    bool isBinaryPacket() const;
    // The body bytes; empty when there is none.
    std::string getContent() const;
    // The body as filtered text; nothing without a body or when it is no text.
    std::optional<std::string> getTextContent() const;
    // The text cleaned for XML: characters XML forbids dropped, the references
    // to LF and TAB made a line feed and four spaces, other references to
    // U+0000-U+001F deleted.
    static std::string filterXML(std::string_view text);

    // --- Fields ----------------------------------------------------------------
    std::string wsFirstLine() const;
    std::string wsCmd() const;
    std::string wsVersion() const;
    bool bAck() const { return isAck(); }
    std::uint32_t iSeq() const { return getSeqNum(); }
    std::vector<std::string> headers() const;
    std::int32_t iLenContent() const;
    std::optional<std::string> bodyContent() const;
    std::int32_t type() const { return m_type; }
    void setType(std::int32_t type) { m_type = type; }
    std::uint64_t timeoutLength() const { return m_timeoutLength; }
    void setTimeoutLength(std::uint64_t seconds) { m_timeoutLength = seconds; }

private:
    // The value of the first matching entry, untrimmed.
    std::optional<std::string_view> findHeaderEntry(std::string_view name) const;
    int appendHeaderLine(std::string line);
    // The number (or, with asFlag, the flag as 0 or 1) of the first matching
    // header; nothing when there is none.
    std::optional<std::int64_t> numberHeader(std::string_view name, bool asFlag) const;

    std::string m_firstLine;
    std::string m_cmd;
    std::string m_version;
    std::vector<std::string> m_headers;
    std::string m_content;      // the body bytes
    bool m_bodyIsText = false;  // the bytes read as text in the body's encoding (`bodyContent`)

    bool m_ack = false;
    std::uint32_t m_seq = 0;
    std::int32_t m_type = kIMServer;
    std::uint64_t m_timeoutLength = kDefaultTimeoutLength;  // seconds
};

}  // namespace ko
