// The older text packet class: first line, header lines kept as raw text and
// a body. The core mainly uses its process-wide sequence counter.
//
// Thread affinity: none; a value used by one thread at a time; generateSeqNum
// is safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kocore {

// A packet split into first line, header lines and body. A plain value used by
// one thread at a time; only generateSeqNum is safe from any thread.
class IMPacket {
public:
    // The process-wide sequence counter: 0, 1, 2, ..., wrapping at 2^32.
    static unsigned generateSeqNum();

    // Takes the first line (up to the first CR LF within len) and splits it at
    // every single space into command, version, type and sequence. 1 when the
    // line has exactly those four tokens and a known type, else 0 (also when
    // there is no CR LF). Header lines and body are left as they are.
    int parseFromBuffer(const char* src, int len);

    // First line, CR LF, each header line with CR LF, CR LF, body. len := total
    // size; the bytes are copied to dst unless it is null (ask the size first).
    // false only when the packet does not fit an int.
    bool getPacketBuffer(unsigned char* dst, int& len);

    // Value of the first header line "name:..." (name compared without case):
    // the text after the line's first ':' without trailing CR/LF; leading
    // spaces stay. "" when no line matches.
    std::string getHeader(std::string name);
    // Decimal value of "To", 0 when absent.
    int getTargetID();
    // Decimal value of "Code", -1 when absent.
    int getResponseCode();

    const std::string& getCmd() const { return m_command; }
    const std::string& getVersion() const { return m_version; }
    uint32_t getSeqNum() const { return m_seqNum; }
    bool isAck() const { return m_isAck; }
    int endHeader() { return 1; }

    const std::string& firstLine() const { return m_firstLine; }
    void setFirstLine(const std::string& line) { m_firstLine = line; }
    // Each line without its CR LF.
    const std::vector<std::string>& headerLines() const { return m_headerLines; }
    void setHeaderLines(const std::vector<std::string>& lines) { m_headerLines = lines; }
    const std::string& body() const { return m_body; }
    void setBody(const std::string& body) { m_body = body; }

    // From start, skips spaces (0x20 only); begin := there; end := the next
    // space, CR, LF or len. true when the field is not empty. A start outside
    // [0, len] gives false with begin = end = start.
    static bool fetchField(const unsigned char* buf, int len, int start, int* begin, int* end);

    // Drops trailing CR and LF bytes from s, unless s is made only of them;
    // returns a copy of the result.
    static std::string RTrim(std::string& s);

private:
    // The value of the header named name, false when no line matches.
    bool findHeader(const std::string& name, std::string& value) const;

    std::string m_firstLine;
    std::vector<std::string> m_headerLines;
    std::string m_body;
    std::string m_version;
    std::string m_command;
    bool m_isAck = false;
    uint32_t m_seqNum = 0;
};

}  // namespace kocore
