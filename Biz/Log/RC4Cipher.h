// ko::RC4Cipher: the text scramblers of the log files and statistics caches.
//
// Three scramblers, each its own inverse under the same key:
//  - EnctyptOrDectyptOrign: XOR over UTF-16 code units, unit i of the text
//    with unit (i mod key length) of the key; an empty key changes nothing.
//    Every log line and delay-statistic record goes through it.
//  - startRC4WithOrign: an RC4 variant on UTF-16 units (255 key-schedule
//    rounds, no exchange while generating); kept for reading old records.
//  - XorEncryptWithData: byte i XOR byte (i mod n) of the key's UTF-8 bytes,
//    n being the key's length in UTF-16 units (its byte count when ASCII).
// None of them is encryption: they keep casual readers out of the files.
// The method names are spelled as the file formats' readers know them.
//
// Text forms: the UTF-16 overloads are exact. The UTF-8 overloads read and
// write generalised UTF-8, in which a surrogate unit without its partner is
// written as its own three-byte sequence (ED A0 80 to ED BF BF); scrambling
// can produce such units, and this form lets them survive the trip to a file
// and back, so scrambling twice always restores the text, characters outside
// the Basic Multilingual Plane included. Bad UTF-8 in a text argument reads
// as one U+FFFD per bad byte; the byte-input ("NSData") variants treat bytes
// that are not generalised UTF-8 as an empty text, as the record readers
// expect. A scrambled text may contain U+0000 (a unit equal to its key unit).
//
// Thread affinity: stateless; every function is safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace ko {

class RC4Cipher {
public:
    RC4Cipher() = delete;

    static std::u16string EnctyptOrDectyptOrign(std::u16string_view text, std::u16string_view key);
    static std::string EnctyptOrDectyptOrign(std::string_view text, std::string_view key);
    // Both are EnctyptOrDectyptOrign().
    static std::string RC4EncryteWithOrign(std::string_view text, std::string_view key);
    static std::string RC4DecryteWithOrign(std::string_view text, std::string_view key);
    // The bytes read as generalised UTF-8 (empty when they are not), then
    // EnctyptOrDectyptOrign().
    static std::string RC4EncryteWithNSDataOrign(std::string_view bytes, std::string_view key);
    static std::string RC4DecryteWithNSDataOrign(std::string_view bytes, std::string_view key);

    // The RC4 variant; an empty key changes nothing.
    static std::u16string startRC4WithOrign(std::u16string_view text, std::u16string_view key);
    static std::string startRC4WithOrign(std::string_view text, std::string_view key);
    // The bytes read as generalised UTF-8 (empty when they are not), then
    // startRC4WithOrign().
    static std::string OldRC4DecryteWithNSDataOrign(std::string_view bytes, std::string_view key);

    // The byte XOR; an empty key changes nothing.
    static std::string XorEncryptWithData(std::string_view bytes, std::string_view key);
};

}  // namespace ko
