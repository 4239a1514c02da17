// The IM core's flat functions: network detection, the fixed-key text cipher,
// the user-key unscrambling and the pre-login exchange.
//
// Thread affinity: any thread. netDetect only queues for the detection thread,
// the ciphers keep no state, and preKoBoxLogin blocks its caller (several may
// run at once on different threads).
#pragma once

#include "KoCoreCallbacks.h"

namespace kocore {

// Hands a detection command (JSON) to the detection thread; the result
// reaches the callback set below.
void netDetect(const char* json);
// Null removes the callback.
void setNetDetectCallback(IKoCoreNetDetectCallback* callback);

// The fixed-key text cipher: hexadecimal cipher text of len bytes, or the
// plain text with its zero byte, written within outLen bytes. The length, or
// 0 on failure.
int aesEncrypt(char* in, int len, char* out, int outLen);
int aesDecrypt(char* in, int len, char* out, int outLen);
int commonAesEncrypt(char* in, int len, char* out, int outLen);
int commonAesDecrypt(char* in, int len, char* out, int outLen);

// For MDT_USER_KEY: writes the unscrambled user key within outCapacity bytes
// and returns its length; 0 for bad arguments and every other type, -3 when
// the key does not fit.
int GlobaldecryptData(char* in, int len, int type, char* out, int outCapacity);
// Unscrambles a stored user key into out (outCapacity bytes): its length, 0
// for bad arguments, -3 when it does not fit.
int decryptUserKey(const char* data, int len, char* out, int outCapacity);

// The blocking pre-login exchange on the caller's thread: the positive length
// of the answer written to out, or a negative code.
int preKoBoxLogin(const char* host, int port, const char* first, const char* second, char* out, int capacity);

}  // namespace kocore
