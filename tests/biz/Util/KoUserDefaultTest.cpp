#include "Biz/Util/KoUserDefault.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using ko::KoUserDefault;

TEST(KoUserDefaultTest, InstallationFactsAreStoredIgnoringEmptyTextsAndCleared) {
    EXPECT_FALSE(KoUserDefault::lastAppVersion());
    KoUserDefault::setLastVersion("3,1,5,0");
    KoUserDefault::setLastVersion("");  // ignored
    EXPECT_EQ(KoUserDefault::lastAppVersion(), "3,1,5,0");

    KoUserDefault::setAppSetupDate("2024-03-01 09:30:15.123");
    KoUserDefault::setAppSetupDate("");
    EXPECT_EQ(KoUserDefault::appSetupDate(), "2024-03-01 09:30:15.123");

    // Written through to the file: a second store over it sees both.
    ko::UserDefaults reread(ko::UserDefaults::standard().file());
    EXPECT_EQ(reread.string("KoLastAppVersion"), "3,1,5,0");
    EXPECT_EQ(reread.string("KoAppSetupDate"), "2024-03-01 09:30:15.123");

    KoUserDefault::clearlastVersion();
    KoUserDefault::clearAppSetupDate();
    EXPECT_FALSE(KoUserDefault::lastAppVersion());
    EXPECT_FALSE(KoUserDefault::appSetupDate());
    EXPECT_FALSE(ko::UserDefaults(ko::UserDefaults::standard().file()).object("KoAppSetupDate"));
}

}  // namespace
