// The fixed-key decryption of arbitrary hexadecimal text: any length, any
// characters, any capacity. Must stay inside its buffers; a success must fit
// the capacity given, with its terminating zero.
#include "fuzz/FuzzTarget.h"

#include "util/Cipher.h"

#include <cstdlib>
#include <cstring>
#include <vector>

KO_FUZZ_TARGET(AesDecrypt) {
    if (size == 0) return 0;
    const int capacity = data[0];  // the first byte picks the capacity
    std::vector<char> out(static_cast<std::size_t>(capacity) + 1, '\x7f');
    const int n = kocore::cipher::aesDecrypt(reinterpret_cast<const char*>(data + 1),
                                             static_cast<int>(size - 1), out.data(), capacity);
    if (n > 0 && (n >= capacity || out[static_cast<std::size_t>(n)] != '\0' ||
                  out[static_cast<std::size_t>(capacity)] != '\x7f'))
        std::abort();
    return 0;
}
