// Answers and notification payloads: the response code and the table-driven
// attribute reader.
#include "Biz/IMS/KOIMSResponseObject.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSTypes.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Util/Environment.h"

namespace ko {

KOIMSResponseObject::KOIMSResponseObject(const KOIMSPacket& packet) : m_ackCode(packet.getResponseCode()) {}

std::optional<std::string> KOIMSResponseObject::errorMessages() const {
    if (m_ackCode == kKOIMSSuccessCode) return std::nullopt;
    return errorMessages(Environment::getCurrentLanguage());
}

std::optional<std::string> KOIMSResponseObject::errorMessages(int language) const {
    if (m_ackCode == kKOIMSSuccessCode) return std::nullopt;
    return language == 1 ? m_errorMsg : m_errorMsgEn;
}

void KOIMSResponseObject::parserStringValuesForNames(const std::vector<std::string>& stringNames,
                                                     const std::vector<std::string>& longlongNames,
                                                     const std::vector<std::string>& intNames,
                                                     const std::vector<std::string>& boolNames,
                                                     const XmlElement& element,
                                                     nlohmann::ordered_json& changed) {
    for (const auto& name : stringNames)
        if (auto value = element.attributeStringValueForName(name)) changed[name] = std::move(*value);
    for (const auto& name : longlongNames)
        if (element.attributeStringValueForName(name))
            changed[name] = element.attributelonglongValueForName(name, 0);
    for (const auto& name : intNames)
        if (element.attributeStringValueForName(name))
            changed[name] = element.attributeIntValueForName(name, 0);
    for (const auto& name : boolNames)
        if (element.attributeStringValueForName(name))
            changed[name] = element.attributeBoolValueForName(name, false);
}

}  // namespace ko
