// ko::SyncArray and ko::SyncDictionary: collections that carry their own lock.
// Every operation holds it while it runs, and withLock() lends it to callers
// that need several steps to see the collection whole.
//
// Thread affinity: any thread; every member takes the collection's lock.
// withLock() must not call back into the same collection (the lock is not
// recursive).
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

template <class T>
class SyncArray {
public:
    void syncAddObject(T object) {
        std::lock_guard guard(m_lock);
        m_items.push_back(std::move(object));
    }
    // Removes every element equal to `object`.
    void syncRemoveObject(const T& object) {
        std::lock_guard guard(m_lock);
        m_items.erase(std::remove(m_items.begin(), m_items.end(), object), m_items.end());
    }
    std::vector<T> snapshot() const {
        std::lock_guard guard(m_lock);
        return m_items;
    }
    template <class F>
    decltype(auto) withLock(F&& body) {
        std::lock_guard guard(m_lock);
        return body(m_items);
    }

private:
    mutable std::mutex m_lock;
    std::vector<T> m_items;
};

class SyncDictionary {
public:
    using Json = nlohmann::ordered_json;

    // Sets the key; no value (or a JSON null) removes it.
    void safeAddValue(std::optional<Json> value, std::string_view key) {
        std::lock_guard guard(m_lock);
        if (value && !value->is_null()) {
            m_items[std::string(key)] = std::move(*value);
        } else {
            m_items.erase(std::string(key));
        }
    }
    // Removes the key when it is there.
    void safeRemoveValueForKey(std::string_view key) {
        std::lock_guard guard(m_lock);
        m_items.erase(std::string(key));
    }
    Json snapshot() const {
        std::lock_guard guard(m_lock);
        return m_items;
    }
    template <class F>
    decltype(auto) withLock(F&& body) {
        std::lock_guard guard(m_lock);
        return body(m_items);
    }

private:
    mutable std::mutex m_lock;
    Json m_items = Json::object();
};

}  // namespace ko
