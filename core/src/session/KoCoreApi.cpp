// The core's flat functions: each forwards to the piece that does the work.
// The user-key functions take the capacity of their out area and refuse a
// key that does not fit rather than write past it.
#include "KoCoreApi.h"

#include "dispatcher/Dispatcher.h"
#include "netdetect/KoboxUtils.h"
#include "netdetect/NetDetectCoreHolder.h"
#include "util/Cipher.h"
#include "util/KoCoreLog.h"
#include "util/UserKeyCodec.h"

#include <cstring>
#include <string>

namespace kocore {

void netDetect(const char* json) {
    NetDetectCoreHolder::instance().netDetect(json);
}

void setNetDetectCallback(IKoCoreNetDetectCallback* callback) {
    NetDetectCallbackHolder::instance() = callback;
}

int aesEncrypt(char* in, int len, char* out, int outLen) {
    return cipher::aesEncrypt(in, len, out, outLen);
}

int aesDecrypt(char* in, int len, char* out, int outLen) {
    return cipher::aesDecrypt(in, len, out, outLen);
}

int commonAesEncrypt(char* in, int len, char* out, int outLen) {
    return cipher::commonAesEncrypt(in, len, out, outLen);
}

int commonAesDecrypt(char* in, int len, char* out, int outLen) {
    return cipher::commonAesDecrypt(in, len, out, outLen);
}

int decryptUserKey(const char* data, int len, char* out, int outCapacity) {
    if (!data || !out || len < 1) return 0;
    const std::string plain = DecodeKey_M1(std::string(data, static_cast<std::size_t>(len)));
    if (outCapacity < 0 || plain.size() > static_cast<std::size_t>(outCapacity))
        return Dispatcher::kOutputTooSmall;
    std::memcpy(out, plain.data(), plain.size());
    return static_cast<int>(plain.size());
}

int GlobaldecryptData(char* in, int len, int type, char* out, int outCapacity) {
    if (len <= 0 || !in || !out) return 0;
    PrintLogI("\ndecryptData: indata, type=%d", type);
    if (type != MDT_USER_KEY) return 0;
    return decryptUserKey(in, len, out, outCapacity);
}

int preKoBoxLogin(const char* host, int port, const char* first, const char* second, char* out,
                  int capacity) {
    return kobox::preKoBoxLogin(host, port, first, second, out, capacity);
}

}  // namespace kocore
