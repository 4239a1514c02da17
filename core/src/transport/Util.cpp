// Address literal tests. Both accept exactly what inet_pton accepts for the
// family, so a text that passes here also connects as a literal; the IPv6
// scope suffix is checked only for being a plausible interface token.
#include "transport/Util.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace kocore::Util {

bool isAddressV4(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isAddressV6(const std::string& text) {
    const std::size_t percent = text.find('%');
    const std::string address = text.substr(0, percent);
    in6_addr parsed{};
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    if (percent == std::string::npos) return true;
    const std::string scope = text.substr(percent + 1);
    return !scope.empty() && std::none_of(scope.begin(), scope.end(), [](unsigned char c) {
        return c == '%' || std::isspace(c) || std::iscntrl(c);
    });
}

}  // namespace kocore::Util
