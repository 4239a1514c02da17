#include "Biz/Util/NSArrayHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using ko::NSArrayHelper;
using Json = NSArrayHelper::Json;
using Strings = std::vector<std::string>;

TEST(NSArrayHelperTest, DeDuplicatingAppendsAndInsertsAsATable) {
    enum class Op { kAddOne, kAddMany, kInsert };
    struct Case {
        const char* what;
        Op op;
        Strings receiver;
        Strings objects;
        std::size_t index;
        Strings expected;
    };
    const std::vector<Case> cases = {
        {"insert C at 0 into A B C", Op::kInsert, {"A", "B", "C"}, {"C"}, 0, {"C", "A", "B"}},
        {"insert at an index counted after the removals",
         Op::kInsert,
         {"A", "B", "C", "D"},
         {"A", "X"},
         2,
         {"B", "C", "A", "X", "D"}},
        {"insert past the end appends", Op::kInsert, {"A", "B"}, {"B"}, 9, {"A", "B"}},
        {"insert into empty", Op::kInsert, {}, {"A", "B"}, 0, {"A", "B"}},
        {"add A B to B C", Op::kAddMany, {"B", "C"}, {"A", "B"}, 0, {"C", "A", "B"}},
        {"add with repeats in the list", Op::kAddMany, {"A"}, {"B", "A", "B"}, 0, {"A", "B"}},
        {"add one removes every equal", Op::kAddOne, {"A", "B", "A", "C", "A"}, {"A"}, 0, {"B", "C", "A"}},
        {"add one new", Op::kAddOne, {"A"}, {"Z"}, 0, {"A", "Z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Strings vec = c.receiver;
        Json json = c.receiver;
        switch (c.op) {
            case Op::kAddOne:
                NSArrayHelper::addObjectObjectAndRemoveDuplicate(vec, c.objects.front());
                NSArrayHelper::addObjectObjectAndRemoveDuplicate(json, Json(c.objects.front()));
                break;
            case Op::kAddMany:
                NSArrayHelper::addObjectsAndRemoveDuplicate(vec, c.objects);
                NSArrayHelper::addObjectsAndRemoveDuplicate(json, Json(c.objects));
                break;
            case Op::kInsert:
                NSArrayHelper::insertObjectsAndRemoveDuplicate(vec, c.objects, c.index);
                NSArrayHelper::insertObjectsAndRemoveDuplicate(json, Json(c.objects), c.index);
                break;
        }
        EXPECT_EQ(vec, c.expected);
        EXPECT_EQ(json, Json(c.expected));
    }
    // A list added to itself stays as it was; a null receiver becomes an array.
    Strings self = {"A", "B"};
    NSArrayHelper::addObjectsAndRemoveDuplicate(self, self);
    EXPECT_EQ(self, (Strings{"A", "B"}));
    Json none;
    NSArrayHelper::addObjectObjectAndRemoveDuplicate(none, Json(1));
    EXPECT_EQ(none, Json::array({1}));
}

TEST(NSArrayHelperTest, AnyObjectPicksFromTheWholeArray) {
    EXPECT_FALSE(NSArrayHelper::anyObject(std::vector<int>{}));
    EXPECT_FALSE(NSArrayHelper::anyObject(Json::array()));
    EXPECT_FALSE(NSArrayHelper::anyObject(Json(nullptr)));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(NSArrayHelper::anyObject(std::vector<int>{7}), 7);
        EXPECT_EQ(NSArrayHelper::anyObject(Json::array({"only"})), Json("only"));
    }
    std::set<int> seen;
    const std::vector<int> four = {0, 1, 2, 3};
    for (int i = 0; i < 400 && seen.size() < 4; ++i) seen.insert(*NSArrayHelper::anyObject(four));
    EXPECT_EQ(seen.size(), 4u);  // every element can come up, the last one included
    std::set<Json> seenJson;
    for (int i = 0; i < 400 && seenJson.size() < 3; ++i)
        seenJson.insert(*NSArrayHelper::anyObject(Json{1, 2, 3}));
    EXPECT_EQ(seenJson.size(), 3u);
}

TEST(NSArrayHelperTest, ConversionsSearchesAndIntersections) {
    EXPECT_EQ(NSArrayHelper::arrayByConvertObjectsFromArray(std::vector<int>{1, 2},
                                                            [](int v) { return std::to_string(v * 10); }),
              (Strings{"10", "20"}));
    const Json numbers = {1, 2, 3};
    EXPECT_EQ(NSArrayHelper::arrayByConvertObjectsFromArray(numbers,
                                                            [](const Json& v) { return v.get<int>() * 2; }),
              (Json{2, 4, 6}));
    EXPECT_EQ(NSArrayHelper::arrayByConvertObjectsFromArray(numbers, {}), numbers);

    EXPECT_EQ(NSArrayHelper::findByCondition(numbers, [](const Json& v) { return v.get<int>() > 1; }),
              Json(2));
    EXPECT_FALSE(NSArrayHelper::findByCondition(numbers, [](const Json& v) { return v.get<int>() > 5; }));
    EXPECT_FALSE(NSArrayHelper::findByCondition(numbers, {}));
    EXPECT_EQ(NSArrayHelper::findByCondition(Strings{"a", "bb"},
                                             [](const std::string& s) { return s.size() == 2; }),
              "bb");

    EXPECT_EQ(NSArrayHelper::intersectArray(Strings{"a", "b", "a", "c"}, Strings{"c", "a", "a"}),
              (Strings{"a", "c"}));
    EXPECT_EQ(NSArrayHelper::intersectArray(Json{1, 2, 2, 3}, Json{2, 4}), (Json{2}));
    EXPECT_EQ(NSArrayHelper::numberArrayWithSize(3), (Json{0, 0, 0}));
    EXPECT_EQ(NSArrayHelper::numberArrayWithSize(0), Json::array());
}

TEST(NSArrayHelperTest, PrettyJsonOnlyForValidContainers) {
    EXPECT_EQ(NSArrayHelper::toJsonString(Json{1, {{"a", true}}}), "[\n  1,\n  {\n    \"a\": true\n  }\n]");
    const std::vector<std::pair<const char*, Json>> invalid = {
        {"bare number", 5},
        {"bare text", "x"},
        {"null", nullptr},
        {"NaN inside", Json::array({std::nan("")})},
        {"bad UTF-8 inside", Json::array({"\xff"})},
    };
    for (const auto& [what, value] : invalid) EXPECT_FALSE(NSArrayHelper::toJsonString(value)) << what;
}

}  // namespace
