// The tool-tip delay comes from the user default, read at every query; a
// missing or unusable value leaves the base style's delay.
#include "UI/qt/ToolTipDelayStyle.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStyleFactory>

#include <filesystem>

TEST(ToolTipDelayStyleTest, TheDelayFollowsTheUserDefault) {
    const auto file = kotest::dataRoot() / "tool-tip-defaults.json";
    std::filesystem::remove(file);
    ko::UserDefaults defaults(file);
    ko::ToolTipDelayStyle style(QStyleFactory::create(QStringLiteral("Fusion")), defaults);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const int base = fusion->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
    ASSERT_NE(base, 500) << "the base's delay must differ for the test to mean anything";

    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), base) << "not set";
    struct Case {
        nlohmann::ordered_json value;
        int expected;
    };
    const Case cases[] = {
        {500, 500}, {1234, 1234},  {0, 0},          {250.7, 250},
        {-5, base}, {"500", base}, {nullptr, base}, {1e12, base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        defaults.setObject(ko::ToolTipDelayStyle::kDelayKey, c.value);
        EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), c.expected);
    }
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay),
              fusion->styleHint(QStyle::SH_ToolTip_FallAsleepDelay))
        << "other hints are the base's";
}
