// Base64 decoding of arbitrary text: must never read or write out of bounds,
// and whatever decodes must encode and decode back to the same bytes.
#include "fuzz/FuzzTarget.h"

#include "util/Base64Code.h"

#include <cstdlib>
#include <cstring>
#include <string>

KO_FUZZ_TARGET(Base64Decode) {
    kocore::Base64Code coder;
    int length = static_cast<int>(size);
    const unsigned char* bytes = coder.Base64Decode(reinterpret_cast<const char*>(data), length);
    if (!bytes || length == 0) return 0;
    const std::string decoded(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    kocore::Base64Code again;
    int textLength = length;
    const char* text = again.Base64Encode(decoded.data(), textLength);
    int backLength = textLength;
    const unsigned char* back = again.Base64Decode(text, backLength);
    if (backLength != length || std::memcmp(back, decoded.data(), decoded.size()) != 0) std::abort();
    return 0;
}
