#include "Biz/Framework/ZTEXTPageableResultObj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A page is read through the interface by the list views.
TEST(ZTEXTPageableResultObjTest, StartsEmptyAndReadsBackThroughTheInterface) {
    ko::ZTEXTPageableResultObj<std::string> page;
    const ko::ZTEXTPageableResult<std::string>& result = page;
    EXPECT_EQ(result.total(), 0);
    EXPECT_TRUE(result.list().empty());
    EXPECT_FALSE(result.isLocalMsg());
    EXPECT_FALSE(result.isNotMsgNewest());

    page.setTotal(120);
    page.setList({"m1", "m2"});
    page.setIsLocalMsg(true);
    page.setIsNotMsgNewest(true);
    EXPECT_EQ(result.total(), 120);
    EXPECT_EQ(result.list(), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_TRUE(result.isLocalMsg());
    EXPECT_TRUE(result.isNotMsgNewest());
}

}  // namespace
