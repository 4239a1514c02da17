// Small diagnostic helpers the core's parts use to log buffers, times and
// packets. Every printer that shows packet text passes it through
// ko::SecretMask::redact first, and keys are shown only as their MD5
// fingerprint, so no password, token, session id, cookie or key reaches a log.
// Stateless; safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace kocore {

// The name of a login state 0-6 ("UNLOGIN" ... "LOGGING"); "UNKNOWN" otherwise.
const char* GetLoginStateString(int state);

// Logs at Info level "\nbuffer: len=%d, dataMD5[hex]=%s": the length and the
// MD5 of the bytes in upper-case hexadecimal. How keys are shown in the log.
void PrintDataMd5(const void* data, int length);

// Logs at Debug level "\nbuffer: len=%d, data=[hex]%s": the full length and
// the first 512 bytes at most, each as two lowercase digits and a blank.
void PrintArray(const unsigned char* data, int length);
void PrintArray(const char* data, int length);

// Logs at Debug level what the core sends to a destination
// (_MessageDestinationType): the text of types 0, 1 and 3; for type 2 (a
// batch: a 32-bit count, then per entry a 32-bit length and that many bytes,
// host byte order) the count and then each entry; any other type at Error
// level. Secrets in the text are masked. A batch whose entries overrun the
// buffer logs the entries that fit and an Error line for the rest.
void PrintSendXml(const char* data, int length, int type, unsigned long long logid);

// The local time of day as "hh:mm:ss.mmm".
std::string GetNowTime1();

// The unsigned 32-bit value of the four bytes at buffer, in host byte order.
std::uint32_t Get4ByteIntFromBuffer(const void* buffer);

}  // namespace kocore
