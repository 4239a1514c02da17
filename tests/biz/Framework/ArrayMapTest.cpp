#include "Biz/Framework/ArrayMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ko::ArrayMap;
using Map = ArrayMap<std::string, int>;
using Keys = std::vector<std::string>;

TEST(ArrayMapTest, BehaviourTable) {
    struct Step {
        const char* key;
        std::optional<int> value;
        Keys keys;
        std::vector<int> values;
    };
    // Each step applies setValue(value, key) and checks the whole map after it.
    const std::vector<Step> steps = {
        {"a", 1, {"a"}, {1}},
        {"b", 2, {"a", "b"}, {1, 2}},
        {"c", 3, {"a", "b", "c"}, {1, 2, 3}},
        {"a", 10, {"a", "b", "c"}, {10, 2, 3}},    // replaced in place, keeps its position
        {"b", std::nullopt, {"a", "c"}, {10, 3}},  // no value: removed
        {"x", std::nullopt, {"a", "c"}, {10, 3}},  // removing an absent key changes nothing
        {"b", 4, {"a", "c", "b"}, {10, 3, 4}},     // a removed key comes back at the end
        {"c", std::nullopt, {"a", "b"}, {10, 4}},
    };
    Map map;
    for (const auto& step : steps) {
        map.setValue(step.value, step.key);
        EXPECT_EQ(map.getKeys(), step.keys) << "after " << step.key;
        EXPECT_EQ(map.getValues(), step.values) << "after " << step.key;
        EXPECT_EQ(map.count(), step.keys.size());
    }
}

TEST(ArrayMapTest, ValueForKeyGivesTheWholeEntry) {
    Map map;
    map.setValue(1, "a");
    map.setValue(2, "b");
    const auto* entry = map.valueForKey("b");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key, "b");
    EXPECT_EQ(entry->value, 2);
    EXPECT_EQ(map.valueForKey("z"), nullptr);
}

TEST(ArrayMapTest, EntryIndexOrNotFound) {
    Map map;
    EXPECT_EQ(map.getEntryIndexByKey("a"), Map::kNotFound);
    EXPECT_EQ(Map::kNotFound, 9223372036854775807ull);
    map.setValue(1, "a");
    map.setValue(2, "b");
    EXPECT_EQ(map.getEntryIndexByKey("a"), 0u);
    EXPECT_EQ(map.getEntryIndexByKey("b"), 1u);
    map.setValue(std::nullopt, "a");
    EXPECT_EQ(map.getEntryIndexByKey("b"), 0u);
    EXPECT_EQ(map.getEntryIndexByKey("a"), Map::kNotFound);
}

TEST(ArrayMapTest, NullPointerKeysAreIgnoredAndNullValuesRemove) {
    struct Child {};
    auto first = std::make_shared<Child>();
    auto second = std::make_shared<Child>();
    ArrayMap<std::shared_ptr<Child>, std::shared_ptr<double>> progress;
    progress.setValue(std::make_shared<double>(25.0), first);
    progress.setValue(std::make_shared<double>(50.0), second);
    progress.setValue(std::make_shared<double>(75.0), nullptr);
    EXPECT_EQ(progress.count(), 2u);
    EXPECT_EQ(progress.valueForKey(nullptr), nullptr);
    EXPECT_EQ(progress.getEntryIndexByKey(nullptr), decltype(progress)::kNotFound);

    // Keys compare by identity: another object is another key.
    EXPECT_EQ(progress.valueForKey(std::make_shared<Child>()), nullptr);

    progress.setValue(std::shared_ptr<double>(), first);
    EXPECT_EQ(progress.getKeys(), (std::vector<std::shared_ptr<Child>>{second}));
}

}  // namespace
