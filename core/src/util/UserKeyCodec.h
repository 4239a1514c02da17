// The program's own scrambling of the user key that a user-query answer
// carries. The core stores and reports two forms: key0 = EncodeKey_M0(key)
// and key1 = EncodeKey_M1(key0); DecodeKey_M1(key1) gives the plain key back.
// Stateless; safe from any thread. None of the texts is ever logged.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <string>

namespace kocore {

// Same length as the key: each byte mixed with a mask that depends on its position.
std::string EncodeKey_M0(const std::string& key);
// Four salt bytes, then key0 mixed with the salt; 4 bytes longer than key0.
std::string EncodeKey_M1(const std::string& key0);
// The plain key from key1: 4 bytes shorter. A text of 4 bytes or fewer is
// returned unchanged.
std::string DecodeKey_M1(const std::string& key1);

}  // namespace kocore
