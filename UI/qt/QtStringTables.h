// ko::QtStringTables: finds the string tables among the program's resources
// and picks the interface language, for ko::LocalizedStrings.
//
// Thread affinity: any thread (the resources are read-only).
#pragma once

#include "UI/logic/strings/LocalizedStrings.h"

#include <optional>
#include <string>

namespace ko {

class QtStringTables {
public:
    // The table of a language code ("en", "zh-Hans") built into the program, or
    // nothing when there is none.
    static std::optional<std::string> read(const std::string& language);
    // The tables of the language chosen by "KoSetLanguage" in the standard user
    // defaults and the system locale; faults are logged by the loader.
    static LocalizedStrings loadForUser();
};

}  // namespace ko
