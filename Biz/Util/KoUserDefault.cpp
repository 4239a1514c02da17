// Installation facts in the application's user-defaults domain. Every change
// is written through at once (UserDefaults writes after each change, and the
// setters synchronise as well), so a crash right after start-up keeps them.
#include "Biz/Util/KoUserDefault.h"

#include "platform/UserDefaults.h"

namespace ko {

std::optional<std::string> KoUserDefault::lastAppVersion() {
    return UserDefaults::standard().string(kLastAppVersionKey);
}

void KoUserDefault::setLastVersion(std::string_view version) {
    if (version.empty()) return;
    UserDefaults::standard().setObject(kLastAppVersionKey, std::string(version));
    UserDefaults::standard().synchronize();
}

void KoUserDefault::clearlastVersion() {
    UserDefaults::standard().removeObject(kLastAppVersionKey);
}

std::optional<std::string> KoUserDefault::appSetupDate() {
    return UserDefaults::standard().string(kAppSetupDateKey);
}

void KoUserDefault::setAppSetupDate(std::string_view date) {
    if (date.empty()) return;
    UserDefaults::standard().setObject(kAppSetupDateKey, std::string(date));
    UserDefaults::standard().synchronize();
}

void KoUserDefault::clearAppSetupDate() {
    UserDefaults::standard().removeObject(kAppSetupDateKey);
}

}  // namespace ko
