// Golden texts of the receive path's conversions, kept as data files in
// tests/data/pb2xmpp so that a reader sees the exact bytes a packet carries.
#pragma once

#include "support/TestEnvironment.h"

#include <fstream>
#include <iterator>
#include <string>

namespace kotest {

// The bytes of tests/data/pb2xmpp/<name>; empty when the file is missing.
inline std::string pb2xmppGolden(const std::string& name) {
    std::ifstream in(kotest::sourcePath("tests/data/pb2xmpp/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kotest
