#include "Biz/Util/NSDictionaryHelper.h"

#include "Biz/Util/MiscHelper.h"
#include "Biz/Util/NSEventHelper.h"
#include "Biz/Util/NSNullHelper.h"
#include "Biz/Util/SyncCollections.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using ko::NSDictionaryHelper;
using Json = NSDictionaryHelper::Json;

int nsDictWarnings(const kotest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& line : log.lines())
        if (line.level == ko::PlatformLog::kWarning && line.message.find(text) != std::string::npos) ++n;
    return n;
}

TEST(NSDictionaryHelperTest, NullFromParsedJsonReadsAsNothing) {
    const Json parsed = *ko::MiscHelper::objectFromJsonString(R"({"a":null,"b":0,"c":"","d":[]})");
    EXPECT_EQ(NSDictionaryHelper::objectForKeyNotNull(parsed, "a"), nullptr);
    EXPECT_EQ(NSDictionaryHelper::objectForKeyNotNull(parsed, "missing"), nullptr);
    ASSERT_NE(NSDictionaryHelper::objectForKeyNotNull(parsed, "b"), nullptr);
    EXPECT_EQ(*NSDictionaryHelper::objectForKeyNotNull(parsed, "c"), "");
    EXPECT_EQ(NSDictionaryHelper::objectForKeyNotNull(Json::array({1}), "a"), nullptr);

    kotest::LogCapture log;
    EXPECT_EQ(ko::NSNullHelper::length(parsed["a"]), 0u);
    EXPECT_EQ(ko::NSNullHelper::count(parsed["a"]), 0u);
    EXPECT_EQ(nsDictWarnings(log, "NSNull对象, 调用length会引发Crash"), 1);
    EXPECT_EQ(nsDictWarnings(log, "NSNull对象, 调用count会引发Crash"), 1);
    EXPECT_EQ(ko::NSNullHelper::length(Json("中a😀")), 4u);  // UTF-16 units
    EXPECT_EQ(ko::NSNullHelper::count(parsed), 4u);
    EXPECT_EQ(ko::NSNullHelper::count(parsed["d"]), 0u);
}

TEST(NSDictionaryHelperTest, CompactJsonOfValidContainersOnly) {
    kotest::LogCapture log;
    const Json dict = {{"z", 1}, {"a", {true, nullptr}}};
    EXPECT_EQ(NSDictionaryHelper::jsonString(dict), R"({"z":1,"a":[true,null]})");
    EXPECT_EQ(NSDictionaryHelper::jsonData(dict), NSDictionaryHelper::jsonString(dict));
    EXPECT_FALSE(NSDictionaryHelper::jsonString(Json{{"n", HUGE_VAL}}));
    EXPECT_FALSE(NSDictionaryHelper::jsonString(Json(3)));
    EXPECT_EQ(nsDictWarnings(log, "jsonData = nil"), 0);
    EXPECT_FALSE(NSDictionaryHelper::jsonData(Json{{"bad", "\xc3"}}));
    EXPECT_EQ(nsDictWarnings(log, "jsonData = nil"), 1);
}

TEST(NSDictionaryHelperTest, KeyValuePairsSkipKeysThatAreNoTextAndEndAtTheFirstNull) {
    struct Case {
        const char* what;
        std::vector<Json> list;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"pairs", {"a", 1, "b", "x"}, {{"a", 1}, {"b", "x"}}},
        {"a key that is no text is skipped, later pairs kept",
         {"a", 1, Json::array({1}), 2, "c", 3},
         {{"a", 1}, {"c", 3}}},
        {"ends at a null value", {"a", 1, "b", nullptr, "c", 3}, {{"a", 1}}},
        {"ends at a null key", {"a", 1, nullptr, 2, "c", 3}, {{"a", 1}}},
        {"a key without value is dropped", {"a", 1, "b"}, {{"a", 1}}},
        {"empty", {}, Json::object()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSDictionaryHelper::dictionaryWithKeyValuePairs(c.list), c.expected) << c.what;
}

TEST(NSDictionaryHelperTest, LockedCollectionsStayWholeUnderConcurrentUse) {
    ko::SyncArray<int> array;
    ko::SyncDictionary dict;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                array.syncAddObject(t);
                dict.safeAddValue(Json(i), "k" + std::to_string(t));
            }
            array.syncRemoveObject(t);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(array.snapshot().empty());
    const Json all = dict.snapshot();
    ASSERT_EQ(all.size(), 4u);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(all.value("k" + std::to_string(t), -1), 499);
    dict.safeAddValue(std::nullopt, "k0");
    dict.safeAddValue(Json(), "k1");
    dict.safeRemoveValueForKey("k2");
    dict.safeRemoveValueForKey("never");
    EXPECT_EQ(dict.snapshot(), (Json{{"k3", 499}}));
    EXPECT_EQ(array.withLock([](std::vector<int>& items) { return items.size(); }), 0u);
}

TEST(NSDictionaryHelperTest, EscapeAndDeleteKeyCodes) {
    static_assert(ko::NSEventHelper::isEscKeyDownEvent(53) && !ko::NSEventHelper::isEscKeyDownEvent(51));
    static_assert(ko::NSEventHelper::isDeleteKeyDownEvent(51) &&
                  !ko::NSEventHelper::isDeleteKeyDownEvent(117));
}

}  // namespace
