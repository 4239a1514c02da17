// ko::DictionaryCache: a thread-safe in-memory map for the managers and data
// providers, with objects under numeric ids and values under string keys.
//
// Ids (signed 64-bit) and string keys share one map but never match each
// other: the key "12" is not the id 12. Values are shared references; the
// cache holds them until they are replaced, removed or the cache is reset,
// and never copies or guards the objects themselves. Nothing is persisted.
//
// Thread affinity: any thread. Every operation holds the cache's recursive
// lock for its whole length, so a thread that holds it (for example inside
// the enumeration callback) may read the same cache again; the callback must
// not add, remove or reset. To walk without holding the lock, take a
// snapshot() and walk the copy.
#pragma once

#include "Biz/Framework/ResourceHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ko {

template <typename T>
class DictionaryCache : public ResourceHost {
public:
    using Key = std::variant<std::int64_t, std::string>;
    using Value = std::shared_ptr<T>;
    using Map = std::unordered_map<Key, Value>;
    // Called once per entry; setting `stop` ends the walk.
    using Visitor = std::function<void(const Key& key, const Value& object, bool& stop)>;

    // Stores the object under the id, replacing any earlier one; null removes the id.
    void cacheData(Value object, std::int64_t id) { store(Key(id), std::move(object)); }
    // The same under a string key; an empty key does nothing.
    void cacheValue(Value object, std::string_view key) {
        if (key.empty()) return;
        store(Key(std::string(key)), std::move(object));
    }
    Value getDataById(std::int64_t id) const { return find(Key(id)); }
    Value getValueByKey(std::string_view key) const { return find(Key(std::string(key))); }
    bool containsId(std::int64_t id) const {
        std::lock_guard lock(m_lock);
        return m_dataCache.count(Key(id)) != 0;
    }
    // Every key (ids and string keys), in no defined order.
    std::vector<Key> getDataIdList() const {
        std::lock_guard lock(m_lock);
        std::vector<Key> keys;
        keys.reserve(m_dataCache.size());
        for (const auto& entry : m_dataCache) keys.push_back(entry.first);
        return keys;
    }
    // Every stored object, in no defined order.
    std::vector<Value> getValueList() const {
        std::lock_guard lock(m_lock);
        std::vector<Value> values;
        values.reserve(m_dataCache.size());
        for (const auto& entry : m_dataCache) values.push_back(entry.second);
        return values;
    }
    // A copy of the whole map (keys and shared values).
    Map snapshot() const {
        std::lock_guard lock(m_lock);
        return m_dataCache;
    }
    // Calls `visitor` for every entry with the lock held.
    void enumerateKeysAndObjectsUsingBlock(const Visitor& visitor) const {
        if (!visitor) return;
        std::lock_guard lock(m_lock);
        bool stop = false;
        for (const auto& [key, value] : m_dataCache) {
            visitor(key, value, stop);
            if (stop) break;
        }
    }
    void resetCache() {
        std::lock_guard lock(m_lock);
        m_dataCache.clear();
    }
    std::size_t size() const {
        std::lock_guard lock(m_lock);
        return m_dataCache.size();
    }

private:
    void store(Key key, Value object) {
        std::lock_guard lock(m_lock);
        if (object)
            m_dataCache.insert_or_assign(std::move(key), std::move(object));
        else
            m_dataCache.erase(key);
    }
    Value find(const Key& key) const {
        std::lock_guard lock(m_lock);
        const auto found = m_dataCache.find(key);
        return found == m_dataCache.end() ? nullptr : found->second;
    }

    mutable std::recursive_mutex m_lock;
    Map m_dataCache;
};

}  // namespace ko
