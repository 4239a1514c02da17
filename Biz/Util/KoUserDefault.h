// ko::KoUserDefault: two facts about the installation, kept in the user
// defaults: the version that last ran ("KoLastAppVersion", server format) and
// the date of installation ("KoAppSetupDate", "yyyy-MM-dd HH:mm:ss.SSS").
// Setters ignore an empty text. Class operations only; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ko {

class KoUserDefault {
public:
    static constexpr const char* kLastAppVersionKey = "KoLastAppVersion";
    static constexpr const char* kAppSetupDateKey = "KoAppSetupDate";

    KoUserDefault() = delete;

    static std::optional<std::string> lastAppVersion();
    static void setLastVersion(std::string_view version);
    static void clearlastVersion();

    static std::optional<std::string> appSetupDate();
    static void setAppSetupDate(std::string_view date);
    static void clearAppSetupDate();
};

}  // namespace ko
