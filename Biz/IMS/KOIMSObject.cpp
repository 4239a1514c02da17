// Request models written as packets from their field tables.
#include "Biz/IMS/KOIMSObject.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSValueText.h"

#include <cstdio>

namespace ko {

namespace {

std::optional<std::int64_t> integerOf(const KOIMSObject::PropertyValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value)) return *n;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    return KOIMSValueText::longlongValue(std::get<std::string>(value));
}

double doubleOf(const KOIMSObject::PropertyValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value)) return static_cast<double>(*n);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return KOIMSValueText::doubleValue(std::get<std::string>(value));
}

std::string formatDouble(double value) {
    char text[352];  // "%f" of the largest double
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// The value text for a code; nothing for an unknown code.
std::optional<std::string> convert(std::string_view code, const KOIMSObject::PropertyValue& value) {
    if (code == "s") {
        // The text itself; a number property has no text form here.
        if (const auto* text = std::get_if<std::string>(&value)) return *text;
        return std::nullopt;
    }
    if (code == "ll" || code == "l") return std::to_string(*integerOf(value));
    if (code == "i") {
        // A 32-bit reading: the low half of a wider number, as a narrowing does.
        if (const auto* text = std::get_if<std::string>(&value))
            return std::to_string(KOIMSValueText::intValue(*text));
        return std::to_string(static_cast<std::int32_t>(*integerOf(value)));
    }
    if (code == "d") return formatDouble(doubleOf(value));
    return std::nullopt;
}

}  // namespace

KOIMSObject::KOIMSObject(const KOIMSPacket&) {}

std::optional<KOIMSObject::PropertyValue> KOIMSObject::valueForKey(std::string_view property) const {
    if (property == "uid") return m_uid;
    if (property == "cmd") return m_cmd;
    if (property == "method") return m_method;
    if (property == "ver") return static_cast<std::int64_t>(m_ver);
    if (property == "ack") return static_cast<std::int64_t>(m_ack);
    if (property == "timeoutLength") return static_cast<std::int64_t>(m_timeoutLength);
    return std::nullopt;
}

std::optional<std::string> KOIMSObject::objectForKeyedSubscript(std::string_view name) const {
    const auto entry = m_filedMap.find(name);
    if (entry == m_filedMap.end()) return std::nullopt;
    const std::string_view text = entry->second;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
        return std::nullopt;
    const auto value = valueForKey(text.substr(colon + 1));
    if (!value) return std::nullopt;
    return convert(text.substr(0, colon), *value);
}

std::optional<std::string> KOIMSObject::longToString(std::string_view property) const {
    const auto value = valueForKey(property);
    return value ? convert("l", *value) : std::nullopt;
}

std::optional<std::string> KOIMSObject::longlongToString(std::string_view property) const {
    const auto value = valueForKey(property);
    return value ? convert("ll", *value) : std::nullopt;
}

std::optional<std::string> KOIMSObject::intToString(std::string_view property) const {
    const auto value = valueForKey(property);
    return value ? convert("i", *value) : std::nullopt;
}

std::optional<std::string> KOIMSObject::doubleToString(std::string_view property) const {
    const auto value = valueForKey(property);
    return value ? convert("d", *value) : std::nullopt;
}

std::shared_ptr<KOIMSPacket> KOIMSObject::toPacketWithSeq(std::uint32_t seq, std::int64_t uid) {
    m_uid = uid;
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(m_cmd, seq, m_ack, m_ver);
    packet->addHeader("method", m_method);
    packet->addIntHeader("from_platform", kFromPlatform);
    for (const std::string& name : m_fileds)
        if (const auto value = objectForKeyedSubscript(name)) packet->addHeader(name, *value);
    packet->endHeader();
    if (const auto body = objectForKeyedSubscript("body")) packet->addTextContent(*body);
    return packet;
}

}  // namespace ko
