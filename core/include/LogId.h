// The IM core's log id: a 64-bit number of which the low 48 bits are used,
// carried in every frame and log line so that one packet can be followed
// through the client's and the server's logs.
//
// Layout of a generated id before the base is added:
//   bits 20-23  client type (_LogIdClientType_T & 15)
//   bits  4-19  16-bit sequence, wrapping from 65535 to 0
//   bits  0-3   random
// The base (set by the socket link from the server's handshake) is added, not
// or-ed, and the sum is cut to 48 bits. Every function is safe from any thread.
//
// Thread affinity: any thread; the generator behind these functions takes its
// own lock.
#pragma once

#include "KoCoreTypes.h"

#include <string>

namespace kocore::logid {

// The next id of this process.
long long next_logid();

// The value added to every later id; 0 until set.
void set_base_logid(long long base);

// The client type put in bits 20-23 of every later id; 2 until set.
void set_LogIdClientType(_LogIdClientType_T type);

// The id as "[%llu]", e.g. "[2097168]".
std::string to_string(long long id);

// True when bit 63 is set; generated ids never have it.
bool is_global(long long id);

}  // namespace kocore::logid
