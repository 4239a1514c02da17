#include "Biz/Log/SWLog.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

TEST(SWLogTest, ValuesAreJoinedAfterTheCallersFileLineAndFunction) {
    kotest::LogCapture capture;
    const int line = __LINE__ + 1;
    ko::SWLogW("sent", 3, "messages;", true, 2.5, std::string("done"));
    ko::SWLogE();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].tag, "");
    const std::string head = "SWLogTest.cpp[" + std::to_string(line) + "]-";
    EXPECT_EQ(lines[0].message.rfind(head, 0), 0u) << lines[0].message;
    EXPECT_NE(lines[0].message.find("TestBody():\n sent 3 messages; true 2.5 done"), std::string::npos)
        << lines[0].message;
    EXPECT_EQ(lines[1].level, 3);
    EXPECT_EQ(lines[1].message.substr(lines[1].message.size() - 3), ":\n ");
}

// A value that counts how often it is turned into text.
struct Counted {
    int* prints;
};
std::ostream& operator<<(std::ostream& out, const Counted& value) {
    ++*value.prints;
    return out << "counted";
}

TEST(SWLogTest, NothingIsBuiltBelowTheOutputLevel) {
    int prints = 0;
    ko::LogHelper::setOutputLevel(2);  // no capture: no tap, only the level decides
    ko::SWLogI("filtered", Counted{&prints});
    EXPECT_EQ(prints, 0);
    ko::SWLogW("kept", Counted{&prints});
    EXPECT_EQ(prints, 1);
}

}  // namespace
