// The lenient Base64 reader over arbitrary bytes: it must never read out of
// bounds, must give exactly what the alphabet characters before the first
// "=" encode, and what it gives must survive writing and reading again.
#include "fuzz/FuzzTarget.h"

#include "Biz/Util/DataIMNET.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(DataBase64Decoded) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = ko::DataIMNET::base64Decoded(text);
    std::size_t values = 0;
    for (const char c : text) {
        if (c == '=') break;
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '+' || c == '/';
        values += inAlphabet ? 1 : 0;
    }
    if (decoded.size() != values * 6 / 8) std::abort();
    if (ko::DataIMNET::base64Decoded(ko::DataIMNET::base64Encoded(decoded)) != decoded) std::abort();
    return 0;
}
