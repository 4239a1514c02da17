// The user-key forms. They keep a key from lying about in clear in the
// application's memory dumps and logs of raw packets; they are not a cipher.
// M0 mixes each byte with a position mask; M1 prefixes four salt bytes taken
// from a hash of key0 and mixes key0 with them; DecodeKey_M1 undoes both.
#include "util/UserKeyCodec.h"

#include <cstdint>

namespace kocore {

namespace {

constexpr std::size_t kSaltBytes = 4;

unsigned char positionMask(std::size_t index) {
    return static_cast<unsigned char>(0xA5u ^ (index * 29u + 7u));
}

// FNV-1a over the bytes: the salt depends on the key, so equal keys give equal forms.
uint32_t fnv1a(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

std::string mixWithSalt(const std::string& text, const unsigned char* salt) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ salt[i % kSaltBytes]);
    return out;
}

std::string mixWithPosition(const std::string& text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ positionMask(i));
    return out;
}

}  // namespace

std::string EncodeKey_M0(const std::string& key) {
    return mixWithPosition(key);
}

std::string EncodeKey_M1(const std::string& key0) {
    const uint32_t hash = fnv1a(key0);
    unsigned char salt[kSaltBytes];
    for (std::size_t i = 0; i < kSaltBytes; ++i)
        salt[i] = static_cast<unsigned char>((hash >> (8 * i)) | 0x01u);
    return std::string(reinterpret_cast<const char*>(salt), kSaltBytes) + mixWithSalt(key0, salt);
}

std::string DecodeKey_M1(const std::string& key1) {
    if (key1.size() <= kSaltBytes) return key1;
    const auto* salt = reinterpret_cast<const unsigned char*>(key1.data());
    return mixWithPosition(mixWithSalt(key1.substr(kSaltBytes), salt));
}

}  // namespace kocore
