// The core's fixed-key text cipher (namespace kocore::cipher) and its hex
// reader (namespace kocore::binencode).
//
// AES-128-CBC with PKCS#7 padding under the log key and vector of the
// deployment settings "kocore.log_key" and "kocore.log_iv" (two 16-character
// ASCII texts). The same pair encrypts the core's log file, so whatever reads
// those files must use the same deployment. The key is never logged.
//
// All functions are stateless apart from the key, which is read once from the
// process's deployment settings; every call uses buffers of its own, so they
// are safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <cstddef>
#include <optional>

namespace ko {
class Deployment;
}

namespace kocore::cipher {

// Result codes besides the lengths the functions return.
enum CipherResult : int {
    kCipherKeyUnavailable = -1,  // aesDecrypt: no usable key (aesEncrypt reports 0 for this)
    kCipherInputTooLong = -2,    // over kMaxPlainLength bytes, or kMaxHexLength hex characters
    kCipherNotWholeBlocks = -3,  // aesDecrypt: the hex text is not whole 16-byte blocks
    kCipherBadPadding = -4,      // aesDecrypt: the last block is not valid PKCS#7 padding
};

constexpr int kBlockSize = 16;
// The longest plain text the fixed-key functions take: one padding block more
// fills 512 bytes of cipher text.
constexpr int kMaxPlainLength = 496;
// The longest hexadecimal text aesDecrypt takes (kMaxPlainLength bytes of
// cipher text; aesEncrypt never hands back more than kMaxHexOut anyway).
constexpr int kMaxHexLength = 2 * kMaxPlainLength;
// aesEncrypt hands back at most this many hexadecimal characters.
constexpr int kMaxHexOut = 512;

// The 16-byte key and initialisation vector of the fixed-key cipher.
struct FixedKey {
    unsigned char key[kBlockSize];
    unsigned char iv[kBlockSize];
};

// The key pair named by a deployment, or nothing when either setting is
// missing or not exactly 16 bytes long.
std::optional<FixedKey> fixedKeyFrom(const ko::Deployment& deployment);

// Encrypts length bytes of data and writes the lowercase hexadecimal cipher
// text to out: min(full length, kMaxHexOut, capacity) characters, followed by
// a zero byte when there is room for one. Returns the full hexadecimal length
// (2 x padded length, so a 256-byte input returns 544 of which 512 are
// written), 0 when data or out is missing, capacity is not positive or the key
// cannot be set ("Unable to set encryption key in AES" goes to standard
// error), kCipherInputTooLong when length passes kMaxPlainLength.
int aesEncrypt(const void* data, int length, char* out, int capacity);

// Decrypts a hexadecimal cipher text (read by binencode::Change) and writes the
// plain text, cut at its first zero byte, with a terminating zero to out.
// Returns the plain text's length; 0 when it does not fit into capacity (or is
// empty); kCipherKeyUnavailable, kCipherInputTooLong (more than kMaxHexLength
// characters), kCipherNotWholeBlocks or kCipherBadPadding otherwise.
int aesDecrypt(const char* hex, int length, char* out, int capacity);

// The same as aesEncrypt and aesDecrypt; kept as the names the flat core
// interface forwards to.
int commonAesEncrypt(const void* data, int length, char* out, int capacity);
int commonAesDecrypt(const char* hex, int length, char* out, int capacity);

// Decrypts whole blocks under the fixed key without looking at any padding
// (for readers of the log file, whose full pieces carry none). length must be
// a positive multiple of kBlockSize and at most kMaxHexLength / 2; out takes
// length bytes. Returns length or one of the negative codes above.
int aesDecryptBlocks(const unsigned char* in, int length, unsigned char* out);

}  // namespace kocore::cipher

namespace kocore::binencode {

// Turns pairs of lowercase hexadecimal digits, high digit first, into bytes and
// returns their number (length / 2); 0 when hex or out is missing or the text
// is shorter than two characters. "a"-"f" read as 10-15 and every other
// character as its code minus that of "0", so capitals are not digits here.
// out must hold length / 2 bytes.
int Change(const char* hex, int length, unsigned char* out);

}  // namespace kocore::binencode
