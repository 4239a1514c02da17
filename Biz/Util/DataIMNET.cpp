// Digests and byte encodings of a byte buffer.
//
// The digests are one-shot EVP_Digest calls over the whole buffer. OpenSSL
// only fails there when the process is out of memory or the algorithm was
// disabled by configuration; both are fatal for a client that names cached
// files by their MD5, so such a failure aborts rather than returning a digest
// of zeros that would silently collide.
//
// The Base64 reader decodes an unpadded tail: a text that lost its "=" (it
// happens when Base64 travels through URLs and JSON written by other
// programs) still gives every byte it encodes.
#include "Biz/Util/DataIMNET.h"

#include "platform/Hex.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace ko {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

template <std::size_t N>
std::array<std::uint8_t, N> digest(std::string_view data, const EVP_MD* md) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1 || length != N)
        std::abort();
    return out;
}

// Value of each byte in the Base64 alphabet; -1 for every other byte.
struct Base64Table {
    signed char value[256];
    constexpr Base64Table() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr Base64Table kBase64Table;

}  // namespace

std::array<std::uint8_t, 16> DataIMNET::md5Digest(std::string_view data) {
    return digest<16>(data, EVP_md5());
}

std::string DataIMNET::MD5(std::string_view data) {
    const auto d = md5Digest(data);
    return hexStringValue(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

std::array<std::uint8_t, 20> DataIMNET::sha1Digest(std::string_view data) {
    return digest<20>(data, EVP_sha1());
}

std::array<std::uint8_t, 32> DataIMNET::sha256Digest(std::string_view data) {
    return digest<32>(data, EVP_sha256());
}

std::string DataIMNET::sha256(std::string_view data) {
    const auto d = sha256Digest(data);
    return hexStringValue(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

std::string DataIMNET::hexStringValue(std::string_view data) {
    return Hex::encode(data, Hex::kLower);
}

std::string DataIMNET::base64Encoded(std::string_view data) {
    std::string out((data.size() + 2) / 3 * 4, '=');
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t o = 0;
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out[o++] = kBase64Alphabet[group >> 18];
        out[o++] = kBase64Alphabet[(group >> 12) & 0x3F];
        out[o++] = kBase64Alphabet[(group >> 6) & 0x3F];
        out[o++] = kBase64Alphabet[group & 0x3F];
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        const std::uint32_t group = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        out[o++] = kBase64Alphabet[group >> 18];
        out[o++] = kBase64Alphabet[(group >> 12) & 0x3F];
        if (rest == 2) out[o] = kBase64Alphabet[(group >> 6) & 0x3F];
    }
    return out;
}

std::string DataIMNET::base64Decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const int value = kBase64Table.value[static_cast<unsigned char>(c)];
        if (value < 0) continue;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8);
            out += static_cast<char>(group);
            group = 0;
            count = 0;
        }
    }
    // A pending group of three values holds two bytes, of two values one byte.
    if (count == 3) {
        out += static_cast<char>(group >> 10);
        out += static_cast<char>(group >> 2);
    } else if (count == 2) {
        out += static_cast<char>(group >> 4);
    }
    return out;
}

}  // namespace ko
