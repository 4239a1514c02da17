// ko::SecurityHelper: MD5 and SHA-1 digests as hexadecimal text, and
// hexadecimal text to bytes.
//
// Thread affinity: stateless static functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ko {

class SecurityHelper {
public:
    SecurityHelper() = delete;

    // MD5 (RFC 1321) of the text's bytes (UTF-8) as 32 lower-case hex digits.
    static std::string MD5(std::string_view text);
    // SHA-1 (FIPS 180-4) of the text's bytes (UTF-8) as 40 lower-case hex digits.
    static std::string sha1(std::string_view text);

    // length/2 bytes (a last odd digit is ignored); byte i is digit 2i times 16
    // plus digit 2i+1, each valued by toChar().
    static std::vector<unsigned char> hexStringToChar(std::string_view hex);
    // The value of one hexadecimal digit: 0-9, a-f and A-F give 0 to 15; any
    // other character gives 0.
    static int toChar(char digit);
};

}  // namespace ko
