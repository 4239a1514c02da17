// The text scramblers. The UTF-8 forms decode, scramble and encode in one
// pass, unit by unit, writing into one output buffer sized for the worst case
// (three bytes per input byte) and cut to length at the end: the XOR
// scrambler runs on every log line.
//
// Generalised UTF-8 differs from UTF-8 in one point only: a three-byte
// sequence may encode a surrogate unit (U+D800 to U+DFFF). The writer uses
// it only for a unit that has no partner; a high unit followed by a low unit
// is written as the four-byte sequence of their character, so a valid text
// is written exactly as UTF-8 would write it.
#include "Biz/Log/RC4Cipher.h"

#include "platform/Utf16.h"

#include <array>
#include <cstdint>

namespace ko {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isHigh(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes one scalar value or surrogate unit at text[pos]; returns the bytes
// used, 0 for a bad byte.
std::size_t decodeOne(std::string_view text, std::size_t pos, char32_t& out) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byteAt(pos);
    std::size_t need;
    char32_t minimum;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        need = 1, out = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2, out = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3, out = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (need >= text.size() - pos) return 0;
    for (std::size_t i = 1; i <= need; ++i) {
        const std::uint8_t b = byteAt(pos + i);
        if ((b & 0xC0) != 0x80) return 0;
        out = (out << 6) | (b & 0x3F);
    }
    return out < minimum || out > 0x10FFFF ? 0 : need + 1;
}

// Calls emit(unit) for every UTF-16 unit of the generalised UTF-8 text. A bad
// byte stops a strict reading (false) and reads as U+FFFD otherwise.
template <class Emit>
bool decodeUnits(std::string_view text, bool strict, Emit&& emit) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<std::uint8_t>(text[pos]) < 0x80) {
            emit(static_cast<char16_t>(text[pos++]));
            continue;
        }
        char32_t c;
        const std::size_t used = decodeOne(text, pos, c);
        if (used == 0) {
            if (strict) return false;
            emit(kReplacement);
            ++pos;
            continue;
        }
        if (c >= 0x10000) {
            emit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            emit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(c));
        }
        pos += used;
    }
    return true;
}

// Writes UTF-16 units as generalised UTF-8, pairing surrogates where it can,
// into a buffer the caller sized: at most 3 bytes per unit.
class UnitWriter {
public:
    explicit UnitWriter(char* out) : m_begin(out), m_out(out) {}

    void push(char16_t unit) {
        if (m_high != 0) {
            const char32_t high = m_high;
            m_high = 0;
            if (isLow(unit)) {
                write(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                return;
            }
            write(high);
        }
        if (isHigh(unit))
            m_high = unit;
        else
            write(unit);
    }

    // Writes a pending unit; returns the bytes written in all.
    std::size_t finish() {
        if (m_high != 0) write(m_high);
        m_high = 0;
        return static_cast<std::size_t>(m_out - m_begin);
    }

private:
    void write(char32_t c) {
        if (c < 0x80) {
            *m_out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *m_out++ = static_cast<char>(0xC0 | (c >> 6));
            *m_out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *m_out++ = static_cast<char>(0xE0 | (c >> 12));
            *m_out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *m_out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *m_out++ = static_cast<char>(0xF0 | (c >> 18));
            *m_out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *m_out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *m_out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    char* m_begin;
    char* m_out;
    char16_t m_high = 0;
};

// The key's UTF-16 units, on the stack for the usual short keys.
class KeyUnits {
public:
    explicit KeyUnits(std::string_view key) {
        std::size_t count = 0;
        decodeUnits(key, false, [&](char16_t u) {
            if (count < m_small.size()) m_small[count] = u;
            ++count;
        });
        if (count <= m_small.size()) {
            m_view = std::u16string_view(m_small.data(), count);
        } else {
            decodeUnits(key, false, [&](char16_t u) { m_large += u; });
            m_view = m_large;
        }
    }
    std::u16string_view view() const { return m_view; }

private:
    std::array<char16_t, 64> m_small{};
    std::u16string m_large;
    std::u16string_view m_view;
};

// The variant's keystream state after its 255-round key schedule.
std::array<std::uint8_t, 256> scheduleState(std::u16string_view key) {
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    unsigned j = 0;
    for (std::size_t i = 0; i < 255; ++i) {
        j = (j + s[i] + key[i % key.size()]) % 256;
        std::swap(s[i], s[j]);
    }
    return s;
}

// Generates the variant's keystream: S stays fixed while it runs.
class StreamUnits {
public:
    explicit StreamUnits(std::u16string_view key) : m_s(scheduleState(key)) {}
    char16_t next() {
        m_i = (m_i + 1) % 256;
        m_j = (m_j + m_s[m_i]) % 256;
        return m_s[(m_s[m_i] + m_s[m_j]) % 256];
    }

private:
    std::array<std::uint8_t, 256> m_s;
    unsigned m_i = 0;
    unsigned m_j = 0;
};

// Reads the text, XORs unit n with mask(n) and writes the result.
template <class Mask>
std::string transformText(std::string_view text, bool strict, Mask&& mask) {
    // A text byte gives at most one unit, a unit at most three bytes.
    std::string out(3 * text.size(), '\0');
    UnitWriter writer(out.data());
    std::size_t n = 0;
    const bool ok = decodeUnits(text, strict, [&](char16_t u) { writer.push(u ^ mask(n++)); });
    if (!ok) return {};
    out.resize(writer.finish());
    return out;
}

// What an empty key leaves of a text: the text itself, or for a strict
// reading nothing when the bytes are not generalised UTF-8.
std::string unchanged(std::string_view text, bool strict) {
    if (strict && !decodeUnits(text, true, [](char16_t) {})) return {};
    return std::string(text);
}

bool isAscii(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

std::string xorText(std::string_view text, std::string_view key, bool strict) {
    // ASCII XOR ASCII stays ASCII, one byte per unit: the usual log line.
    if (!key.empty() && isAscii(key) && isAscii(text)) {
        std::string out(text);
        for (std::size_t i = 0, k = 0; i < out.size(); ++i) {
            out[i] = static_cast<char>(out[i] ^ key[k]);
            k = k + 1 == key.size() ? 0 : k + 1;
        }
        return out;
    }
    const KeyUnits keyUnits(key);
    const std::u16string_view k = keyUnits.view();
    if (k.empty()) return unchanged(text, strict);
    std::size_t next = 0;  // cycles through the key without a division per unit
    return transformText(text, strict, [k, next](std::size_t) mutable {
        const char16_t unit = k[next];
        next = next + 1 == k.size() ? 0 : next + 1;
        return unit;
    });
}

std::string streamText(std::string_view text, std::string_view key, bool strict) {
    const KeyUnits keyUnits(key);
    if (keyUnits.view().empty()) return unchanged(text, strict);
    StreamUnits stream(keyUnits.view());
    return transformText(text, strict, [&stream](std::size_t) { return stream.next(); });
}

}  // namespace

std::u16string RC4Cipher::EnctyptOrDectyptOrign(std::u16string_view text, std::u16string_view key) {
    std::u16string out(text);
    if (key.empty()) return out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] ^= key[i % key.size()];
    return out;
}

std::string RC4Cipher::EnctyptOrDectyptOrign(std::string_view text, std::string_view key) {
    return xorText(text, key, false);
}

std::string RC4Cipher::RC4EncryteWithOrign(std::string_view text, std::string_view key) {
    return xorText(text, key, false);
}

std::string RC4Cipher::RC4DecryteWithOrign(std::string_view text, std::string_view key) {
    return xorText(text, key, false);
}

std::string RC4Cipher::RC4EncryteWithNSDataOrign(std::string_view bytes, std::string_view key) {
    return xorText(bytes, key, true);
}

std::string RC4Cipher::RC4DecryteWithNSDataOrign(std::string_view bytes, std::string_view key) {
    return xorText(bytes, key, true);
}

std::u16string RC4Cipher::startRC4WithOrign(std::u16string_view text, std::u16string_view key) {
    std::u16string out(text);
    if (key.empty()) return out;
    StreamUnits stream(key);
    for (char16_t& unit : out) unit ^= stream.next();
    return out;
}

std::string RC4Cipher::startRC4WithOrign(std::string_view text, std::string_view key) {
    return streamText(text, key, false);
}

std::string RC4Cipher::OldRC4DecryteWithNSDataOrign(std::string_view bytes, std::string_view key) {
    return streamText(bytes, key, true);
}

std::string RC4Cipher::XorEncryptWithData(std::string_view bytes, std::string_view key) {
    std::string out(bytes);
    const std::size_t n = utf16Length(key);
    if (n == 0) return out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % n]);
    return out;
}

}  // namespace ko
