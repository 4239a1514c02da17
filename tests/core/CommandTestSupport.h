// Helpers shared by the login-stage command tests: golden texts from
// tests/data/login and attribute lookups in a login body.
#pragma once

#include "records/DataCenter.h"
#include "support/TestEnvironment.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

namespace kotest {

// The golden text with "{seq}" replaced by the command's sequence number.
inline std::string goldenCommand(const std::string& file, unsigned seq) {
    std::ifstream in(kotest::sourcePath("tests/data/login/") + file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find("{seq}");
    if (at != std::string::npos) text.replace(at, 5, std::to_string(seq));
    return text;
}

// Empties every record of the login data cache the commands read, so a test
// does not depend on what an earlier test in the same process stored.
inline void resetLoginCache() {
    using kocore::DataCenter;
    DataCenter::loginReq().set({});
    DataCenter::verifyReq().set({});
    DataCenter::verifyAck().set({});
    DataCenter::extension().set({});
    DataCenter::riskParams().set({});
    DataCenter::instance()->setSecondVerifyMode(false);
}

// The value of attribute `name` of the element `element` in an XML text, or
// nothing when the attribute is absent.
inline std::optional<std::string> xmlAttribute(const std::string& xml, const std::string& element,
                                               const std::string& name) {
    std::smatch tag;
    const std::regex tagPattern("<" + element + "((?: [^ =\"]+=\"[^\"]*\")*) ?/?>");
    if (!std::regex_search(xml, tag, tagPattern)) return std::nullopt;
    const std::string attrs = tag[1].str();
    std::smatch value;
    if (!std::regex_search(attrs, value, std::regex(" " + name + "=\"([^\"]*)\""))) return std::nullopt;
    return value[1].str();
}

}  // namespace kotest
