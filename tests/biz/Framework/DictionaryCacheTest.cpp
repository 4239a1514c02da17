#include "Biz/Framework/DictionaryCache.h"
#include "Biz/Framework/ListDictionaryCache.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using TextCache = ko::DictionaryCache<std::string>;
using JsonListCache = ko::ListDictionaryCache<Json>;

std::shared_ptr<std::string> dictionaryCacheText(const std::string& text) {
    return std::make_shared<std::string>(text);
}

std::vector<Json> dictionaryCacheList(const JsonListCache& cache, std::int64_t id) {
    const auto list = cache.getListById(id);
    return list ? *list : std::vector<Json>{};
}

TEST(DictionaryCacheTest, IdAndStringKeysFollowTheirOwnRules) {
    struct Case {
        const char* what;
        std::function<void(TextCache&)> act;
        std::function<void(const TextCache&)> check;
    };
    const std::vector<Case> cases{
        {"storing null for an absent id changes nothing", [](TextCache& c) { c.cacheData(nullptr, 5); },
         [](const TextCache& c) {
             EXPECT_EQ(c.size(), 0u);
             EXPECT_FALSE(c.containsId(5));
         }},
        {"the key \"12\" is not the id 12",
         [](TextCache& c) { c.cacheValue(dictionaryCacheText("twelve"), "12"); },
         [](const TextCache& c) {
             EXPECT_EQ(c.getDataById(12), nullptr);
             EXPECT_FALSE(c.containsId(12));
             EXPECT_EQ(*c.getValueByKey("12"), "twelve");
             const auto keys = c.getDataIdList();
             ASSERT_EQ(keys.size(), 1u);
             EXPECT_EQ(keys[0], TextCache::Key(std::string("12")));
         }},
        {"the id 12 is not the key \"12\"", [](TextCache& c) { c.cacheData(dictionaryCacheText("id"), 12); },
         [](const TextCache& c) {
             EXPECT_EQ(c.getValueByKey("12"), nullptr);
             EXPECT_TRUE(c.containsId(12));
         }},
        {"an empty key stores nothing", [](TextCache& c) { c.cacheValue(dictionaryCacheText("x"), ""); },
         [](const TextCache& c) { EXPECT_EQ(c.size(), 0u); }},
        {"null removes a stored id",
         [](TextCache& c) {
             c.cacheData(dictionaryCacheText("a"), 1);
             c.cacheData(nullptr, 1);
         },
         [](const TextCache& c) {
             EXPECT_FALSE(c.containsId(1));
             EXPECT_EQ(c.getDataById(1), nullptr);
         }},
        {"null removes a stored key",
         [](TextCache& c) {
             c.cacheValue(dictionaryCacheText("a"), "k");
             c.cacheValue(nullptr, "k");
         },
         [](const TextCache& c) { EXPECT_EQ(c.getValueByKey("k"), nullptr); }},
        {"a later store replaces the earlier one",
         [](TextCache& c) {
             c.cacheData(dictionaryCacheText("old"), -7);
             c.cacheData(dictionaryCacheText("new"), -7);
         },
         [](const TextCache& c) {
             EXPECT_EQ(*c.getDataById(-7), "new");
             EXPECT_EQ(c.getValueList().size(), 1u);
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TextCache cache;
        testCase.act(cache);
        testCase.check(cache);
    }
}

TEST(DictionaryCacheTest, ValuesAreSharedNotCopied) {
    TextCache cache;
    auto value = dictionaryCacheText("a");
    cache.cacheData(value, 1);
    *value = "changed";
    EXPECT_EQ(cache.getDataById(1).get(), value.get());
    EXPECT_EQ(*cache.getDataById(1), "changed");
}

TEST(DictionaryCacheTest, SnapshotBeforeResetKeepsEveryEntry) {
    TextCache cache;
    cache.cacheData(dictionaryCacheText("a"), 1);
    cache.cacheValue(dictionaryCacheText("b"), "b");
    const auto snapshot = cache.snapshot();
    cache.resetCache();
    EXPECT_EQ(cache.size(), 0u);
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(*snapshot.at(TextCache::Key(std::int64_t{1})), "a");
    EXPECT_EQ(*snapshot.at(TextCache::Key(std::string("b"))), "b");
}

TEST(DictionaryCacheTest, EnumerationStopsWhenAskedAndMayReadTheSameCache) {
    TextCache cache;
    for (std::int64_t id = 0; id < 10; ++id) cache.cacheData(dictionaryCacheText(std::to_string(id)), id);
    int visited = 0;
    cache.enumerateKeysAndObjectsUsingBlock([&](const TextCache::Key& key, const auto& value, bool& stop) {
        // Re-entering the same cache from inside the walk must not deadlock.
        EXPECT_EQ(cache.getDataById(std::get<std::int64_t>(key)), value);
        if (++visited == 3) stop = true;
    });
    EXPECT_EQ(visited, 3);
}

TEST(ListDictionaryCacheTest, AddAndRemoveKeepOrderAndNeverDuplicate) {
    struct Case {
        const char* what;
        std::function<void(JsonListCache&)> act;
        bool stored;  // whether id 1 holds a list afterwards
        std::vector<Json> expected;
    };
    const std::vector<Case> cases{
        {"[3, 1, 3] on an absent id stores [3, 1]",
         [](JsonListCache& c) {
             c.addDataListToList({3, 1, 3}, 1);
         },
         true,
         {3, 1}},
        {"adding [1, 2] then appends only 2",
         [](JsonListCache& c) {
             c.addDataListToList({3, 1, 3}, 1);
             c.addDataListToList({1, 2}, 1);
         },
         true,
         {3, 1, 2}},
        {"numbers compare by value",
         [](JsonListCache& c) {
             c.addDataListToList({3, 3.0, "3"}, 1);
         },
         true,
         {3, "3"}},
        {"removing 3 from [3, 1, 3, 2] removes every occurrence",
         [](JsonListCache& c) {
             c.cacheList(JsonListCache::makeList({3, 1, 3, 2}), 1);
             c.removeDataFromList(3, 1);
         },
         true,
         {1, 2}},
        {"a list emptied by removes stays stored",
         [](JsonListCache& c) {
             c.cacheList(JsonListCache::makeList({3, 1, 3, 2}), 1);
             c.removeDataFromList(3, 1);
             c.removeDataListFromList({1, 2}, 1);
         },
         true,
         {}},
        {"removing from an id without a list changes nothing",
         [](JsonListCache& c) { c.removeDataListFromList({1}, 1); },
         false,
         {}},
        {"an empty input adds nothing", [](JsonListCache& c) { c.addDataListToList({}, 1); }, false, {}},
        {"null removes the id",
         [](JsonListCache& c) {
             c.addDataToList("a", 1);
             c.cacheList(nullptr, 1);
         },
         false,
         {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        JsonListCache cache;
        testCase.act(cache);
        EXPECT_EQ(cache.getListById(1) != nullptr, testCase.stored);
        EXPECT_EQ(dictionaryCacheList(cache, 1), testCase.expected);
        EXPECT_EQ(cache.snapshot().size(), testCase.stored ? 1u : 0u);
    }
}

TEST(ListDictionaryCacheTest, AListTakenEarlierNeverChanges) {
    JsonListCache cache;
    cache.addDataListToList({1, 2}, 9);
    const auto before = cache.getListById(9);
    cache.addDataToList(3, 9);
    cache.removeDataFromList(1, 9);
    EXPECT_EQ(*before, (std::vector<Json>{1, 2}));
    EXPECT_EQ(dictionaryCacheList(cache, 9), (std::vector<Json>{2, 3}));
    const auto snapshot = cache.snapshot();
    cache.resetCache();
    EXPECT_EQ(cache.getListById(9), nullptr);
    EXPECT_EQ(*snapshot.at(9), (std::vector<Json>{2, 3}));
}

TEST(ListDictionaryCacheTest, WithoutLockFormsServeCodeHoldingTheLock) {
    JsonListCache cache;
    std::lock_guard lock(cache.cacheLock());
    cache.cacheListWithoutLock(JsonListCache::makeList({1}), 4);
    cache.addDataToList(2, 4);  // the lock is recursive
    EXPECT_EQ(*cache.getListByIdWithoutLock(4), (std::vector<Json>{1, 2}));
}

// Readers, writers and resets on both caches at once; run under
// ThreadSanitizer to catch an unguarded access. Every list read must be a
// consistent, duplicate-free list.
TEST(DictionaryCacheTest, ConcurrentReadersWritersAndResetsStayConsistent) {
    TextCache dictionary;
    JsonListCache lists;
    std::atomic<bool> broken{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 2000; ++i) {
                const std::int64_t id = random() % 8;
                switch (random() % 8) {
                    case 0:
                        dictionary.cacheData(dictionaryCacheText(std::to_string(i)), id);
                        break;
                    case 1:
                        dictionary.cacheValue(dictionaryCacheText("v"), std::to_string(id));
                        break;
                    case 2: {
                        const auto value = dictionary.getDataById(id);
                        if (value && value->empty()) broken = true;
                        break;
                    }
                    case 3:
                        dictionary.enumerateKeysAndObjectsUsingBlock([](const auto&, const auto&, bool&) {});
                        break;
                    case 4:
                        lists.addDataListToList({Json(i % 5), Json(i % 3)}, id);
                        break;
                    case 5:
                        lists.removeDataFromList(Json(i % 5), id);
                        break;
                    case 6: {
                        const auto list = lists.getListById(id);
                        if (list) {
                            auto sorted = *list;
                            std::sort(sorted.begin(), sorted.end());
                            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
                                broken = true;
                        }
                        break;
                    }
                    default:
                        if (i % 100 == 0) {
                            dictionary.resetCache();
                            lists.resetCache();
                        }
                        (void)dictionary.snapshot();
                        (void)lists.snapshot();
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(broken);
}

}  // namespace
