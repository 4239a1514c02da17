// ko::DatabaseUpgraderResource: the schema script of the user database
// ("database-Upgrader", an XML property list), built into the program.
//
// The text is Biz/DB/resources/database-Upgrader.plist as it stood when the
// build was configured: CMake writes it into a generated source, so the
// program carries no resource file to lose. Its shape: "initial" {"sql": the
// statements, separated by ";"}, "latest_version" (text) and
// "upgrade" {"versions": [{"to_version": text}, ...]}.
//
// Thread affinity: none; constant data.
#pragma once

#include <string_view>

namespace ko {

struct DatabaseUpgraderResource {
    static constexpr const char* kName = "database-Upgrader";
    // The property-list text.
    static std::string_view text();
};

}  // namespace ko
