// Base64 with the core's line breaking, over a small growable buffer.
//
// The encoder appends a line feed whenever the output so far, line feeds
// included, reaches a multiple of 72 characters, and one more at the end which
// Base64Encode then drops; that makes lines of 72, 71, 71, ... characters. The
// decoder never fails: it skips what is not in the alphabet, stops after a
// group holding "=" and drops a final group of fewer than four characters.
#include "util/Base64Code.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kocore {

// The coder's growable byte buffer: starts at 512 bytes and grows by 512
// whenever it fills. Always keeps room for a terminating zero after length.
struct buffer_st {
    unsigned char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t position = 0;  // where the next byte goes
    std::size_t length = 0;    // bytes written so far
};

namespace {

constexpr std::size_t kBufferStep = 512;
constexpr int kLineSpan = 72;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// nullptr when memory runs out.
buffer_st* buffer_new() {
    auto* buffer = new (std::nothrow) buffer_st;
    if (!buffer) return nullptr;
    buffer->data = static_cast<unsigned char*>(std::calloc(kBufferStep, 1));
    if (!buffer->data) {
        delete buffer;
        return nullptr;
    }
    buffer->capacity = kBufferStep;
    return buffer;
}

void buffer_delete(buffer_st* buffer) {
    if (!buffer) return;
    std::free(buffer->data);
    delete buffer;
}

// Appends one byte, growing by 512 bytes when the byte and a terminating zero
// would not fit; false when memory runs out.
bool buffer_add(buffer_st* buffer, unsigned char byte) {
    if (buffer->position + 1 >= buffer->capacity) {
        const std::size_t grown = buffer->capacity + kBufferStep;
        auto* data = static_cast<unsigned char*>(std::realloc(buffer->data, grown));
        if (!data) return false;
        std::memset(data + buffer->capacity, 0, kBufferStep);
        buffer->data = data;
        buffer->capacity = grown;
    }
    buffer->data[buffer->position++] = byte;
    buffer->length = buffer->position;
    buffer->data[buffer->position] = 0;
    return true;
}

// Appends an output character and the line feed that follows every 72nd.
bool addEncoded(buffer_st* out, char c) {
    if (!buffer_add(out, static_cast<unsigned char>(c))) return false;
    return out->length % kLineSpan != 0 || buffer_add(out, '\n');
}

// nullptr when memory runs out.
buffer_st* base64_encode(const unsigned char* data, std::size_t length) {
    buffer_st* out = buffer_new();
    bool ok = out != nullptr;
    for (std::size_t i = 0; ok && i < length; i += 3) {
        const std::size_t left = length - i;
        const unsigned value =
            (data[i] << 16) | (left > 1 ? data[i + 1] << 8 : 0) | (left > 2 ? data[i + 2] : 0);
        ok = addEncoded(out, kAlphabet[(value >> 18) & 63]) &&
             addEncoded(out, kAlphabet[(value >> 12) & 63]) &&
             addEncoded(out, left > 1 ? kAlphabet[(value >> 6) & 63] : '=') &&
             addEncoded(out, left > 2 ? kAlphabet[value & 63] : '=');
    }
    if (ok && buffer_add(out, '\n')) return out;
    buffer_delete(out);
    return nullptr;
}

// The value of an alphabet character, 0 for "=", -1 for anything else.
int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 0;
    return -1;
}

// nullptr when memory runs out.
buffer_st* base64_decode(const char* text, std::size_t length) {
    buffer_st* out = buffer_new();
    if (!out) return nullptr;
    unsigned char group[4];
    int values[4];
    int filled = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int value = valueOf(c);
        if (value < 0) continue;  // white space and foreign characters
        group[filled] = c;
        values[filled] = value;
        if (++filled < 4) continue;
        filled = 0;
        const unsigned bits = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        const int bytes = group[2] == '=' ? 1 : group[3] == '=' ? 2 : 3;
        for (int b = 0; b < bytes; ++b) {
            if (!buffer_add(out, static_cast<unsigned char>(bits >> (16 - 8 * b)))) {
                buffer_delete(out);
                return nullptr;
            }
        }
        if (std::memchr(group, '=', 4)) break;
    }
    return out;
}

}  // namespace

void Base64Code::BufferDeleter::operator()(buffer_st* buffer) const {
    buffer_delete(buffer);
}

Base64Code::Base64Code() = default;
Base64Code::~Base64Code() = default;

const char* Base64Code::Base64Encode(const void* data, int& length) {
    m_encoded.reset();
    if (!data || length <= 0) {
        length = 0;
        return nullptr;
    }
    m_encoded.reset(base64_encode(static_cast<const unsigned char*>(data), static_cast<std::size_t>(length)));
    if (!m_encoded) {
        length = 0;
        return nullptr;
    }
    // Drop the line feed the encoder always ends with.
    buffer_st& text = *m_encoded;
    text.data[--text.length] = 0;
    text.position = text.length;
    length = static_cast<int>(text.length);
    return reinterpret_cast<const char*>(text.data);
}

const unsigned char* Base64Code::Base64Decode(const char* text, int& length) {
    m_decoded.reset();
    m_decodedLength = 0;
    if (!text || length <= 0) {
        length = 0;
        return nullptr;
    }
    m_decoded.reset(base64_decode(text, static_cast<std::size_t>(length)));
    if (!m_decoded) {
        length = 0;
        return nullptr;
    }
    m_decodedLength = static_cast<int>(m_decoded->length);
    length = m_decodedLength;
    return m_decoded->data;
}

void Base64Code::Reset(int which) {
    if (which == 1) m_encoded.reset();
    if (which == 2) {
        m_decoded.reset();
        m_decodedLength = 0;
    }
}

}  // namespace kocore
