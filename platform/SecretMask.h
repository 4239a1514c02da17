// ko::SecretMask: the one routine every log printer uses to keep secrets out of
// logs, in the core and in the application alike.
//
// Passwords print as "******"; keys at most as their MD5 fingerprint; session
// ids, tokens and cookies inside packet or request texts are replaced by
// "******" before the text is printed. Stateless and safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ko {

class SecretMask {
public:
    static constexpr std::string_view kMasked = "******";

    // What a password looks like in a log: always "******", whatever it was.
    static std::string password(std::string_view) { return std::string(kMasked); }

    // MD5 of the bytes in upper-case hexadecimal: the most a log may show of a key.
    static std::string fingerprint(const void* data, std::size_t length);

    // True for names of fields that carry secrets (passwords, tokens, session
    // ids, cookies, keys, request signatures), compared without regard to case;
    // also for any name ending in "password", "passwd" or "token".
    static bool isSecretName(std::string_view name);

    // The text with the value of every secret field masked. Understands the forms
    // our packets and requests use: XML attributes (name="v"), XML elements
    // (<name>v</name>), header lines (name: v), key=value pairs (cookies, query
    // strings) and JSON members ("name": "v"). Everything else is kept byte for byte.
    static std::string redact(std::string_view text);
};

}  // namespace ko
