// Number and flag reading for header values and XML attributes. Kept free of
// locale and allocation: the packet reader calls it for every looked-up
// header of every received packet.
#include "Biz/IMS/KOIMSValueText.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace ko {

namespace {

bool isAsciiSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view skipLeadingAsciiSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

}  // namespace

std::int64_t KOIMSValueText::longlongValue(std::string_view text) {
    text = skipLeadingAsciiSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Accumulated as a negative number so that the lowest value fits.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const int digit = c - '0';
        if (value < (kMin + digit) / 10) {
            value = kMin;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::int32_t KOIMSValueText::intValue(std::string_view text) {
    const std::int64_t value = longlongValue(text);
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

bool KOIMSValueText::boolValue(std::string_view text) {
    text = skipLeadingAsciiSpace(text);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    while (!text.empty() && text[0] == '0') text.remove_prefix(1);
    if (text.empty()) return false;
    const char c = text[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

double KOIMSValueText::doubleValue(std::string_view text) {
    text = skipLeadingAsciiSpace(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Beyond the range: the C reading gives the saturated value or 0 for an underflow.
    if (result.ec == std::errc::result_out_of_range) return std::strtod(std::string(text).c_str(), nullptr);
    return result.ec == std::errc() ? value : 0.0;
}

}  // namespace ko
