// kocore::Base64Code: the core's Base64 coder, also used by the packet
// converters for the byte fields of protocol bodies.
//
// Encoding uses the standard alphabet with "=" padding and breaks lines as the
// protocol's peers expect: the first line holds 72 characters, every later
// line 71, and no line feed ends the text unless it ends exactly on a break.
// Decoding skips white space and every character outside the alphabet.
//
// Thread affinity: one thread at a time; a coder per conversion, not locked.
#pragma once

#include <memory>

namespace kocore {

struct buffer_st;

// Owns the result of its last encoding and of its last decoding; each is
// replaced by the next call of the same kind, released by Reset or by
// destruction. Not thread-safe: one coder per conversion, on one thread.
class Base64Code {
public:
    Base64Code();
    ~Base64Code();
    Base64Code(const Base64Code&) = delete;
    Base64Code& operator=(const Base64Code&) = delete;

    // The Base64 text of length bytes of data (zero-terminated), with length set
    // to the text's length; nullptr (length 0) when length is 0 or less, data
    // is missing or memory runs out. Valid until the next encoding, Reset(1) or destruction.
    const char* Base64Encode(const void* data, int& length);

    // The bytes that text decodes to, followed by a zero byte, with length set to
    // their number (0 when nothing decodes, for example "QQ"); nullptr (length 0)
    // when length is 0 or less, text is missing or memory runs out. Valid until the next
    // decoding, Reset(2) or destruction.
    const unsigned char* Base64Decode(const char* text, int& length);

    // The length of the last decoding.
    int decodedLength() const { return m_decodedLength; }

    // 1 releases the last encoding, 2 the last decoding; other values do nothing.
    void Reset(int which);

private:
    struct BufferDeleter {
        void operator()(buffer_st* buffer) const;
    };
    std::unique_ptr<buffer_st, BufferDeleter> m_encoded;
    std::unique_ptr<buffer_st, BufferDeleter> m_decoded;
    int m_decodedLength = 0;
};

}  // namespace kocore
