// Util: tests of address literals shared by the resolver and the
// configuration. Pure functions, safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <string>

namespace kocore::Util {

// True when `text` is an IPv4 address in dotted-decimal form ("10.1.2.3").
bool isAddressV4(const std::string& text);

// True when `text` is an IPv6 address, optionally followed by "%" and a
// non-empty scope (an interface name or number): "fe80::1%eth0".
bool isAddressV6(const std::string& text);

}  // namespace kocore::Util
