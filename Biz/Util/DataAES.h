// ko::DataAES: AES-128 (FIPS 197) over a byte buffer, on OpenSSL's EVP layer.
//
// No key is stored here; every caller passes its own. A key or vector text
// becomes a 16-byte field: its UTF-8 bytes, zero-filled when shorter and cut
// to the first 16 bytes when longer (the account services rely on that form).
// A key whose field would be all zero bytes (the empty text among them) is
// refused: enciphering with it would look like protection and be none. A
// missing (empty) vector text gives 16 zero bytes.
//
// Every failure (a refused key, an unknown operation code, a CBC input
// without padding that is not whole blocks, a wrong padding, bad Base64, a
// plaintext that is not UTF-8 where text is expected) gives an empty optional
// and one log line without key or data; no partial output is returned.
//
// Thread affinity: stateless; every function is safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class DataAES {
public:
    using Block = std::array<std::uint8_t, 16>;
    // Operation codes.
    enum Operation : int { kEncrypt = 0, kDecrypt = 1 };

    DataAES() = delete;

    // The 16-byte field of a key or vector text (see above), without the
    // all-zero check.
    static Block fieldFromText(std::string_view text);

    // CBC without padding (the input must be whole blocks); the result is
    // the Base64 text of the output, for decryption too.
    static std::optional<std::string> AES128Operation(std::string_view data, int operation,
                                                      std::string_view key, std::string_view iv);
    static std::optional<std::string> AES128EncryptWithKey(std::string_view data, std::string_view key,
                                                           std::string_view iv);
    static std::optional<std::string> AES128DecryptWithKey(std::string_view data, std::string_view key,
                                                           std::string_view iv);

    // CBC with PKCS#7 padding; the output bytes.
    static std::optional<std::string> AES128NoBase64Operation(std::string_view data, int operation,
                                                              std::string_view key, std::string_view iv);
    static std::optional<std::string> AES128NoBase64EncryptWithKey(std::string_view data,
                                                                   std::string_view key, std::string_view iv);
    static std::optional<std::string> AES128NoBase64DecryptWithKey(std::string_view data,
                                                                   std::string_view key, std::string_view iv);

    // CBC with PKCS#7 padding under raw key and vector bytes.
    static std::optional<std::string> AES128NoBase64OperationChar(std::string_view data, int operation,
                                                                  const Block& key, const Block& iv);
    static std::optional<std::string> AES128NoBase64EncryptWithCharKey(std::string_view data,
                                                                       const Block& key, const Block& iv);
    static std::optional<std::string> AES128NoBase64DecryptWithCharKey(std::string_view data,
                                                                       const Block& key, const Block& iv);

    // ECB: the data zero-filled to whole blocks (no block added when already
    // whole, empty data included), enciphered, as Base64 text.
    static std::optional<std::string> AES128_ECBEncryptAndBase64(std::string_view data, std::string_view key);
    // ECB: strict padded Base64 text in, deciphered, read as UTF-8 with the
    // U+0000 characters at both ends removed.
    static std::optional<std::string> DeBase64AndDecryptAES128_ECB(std::string_view base64Text,
                                                                   std::string_view key);
};

}  // namespace ko
