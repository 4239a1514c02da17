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

// The lock and the items both collections share.
template <class Items>
class SyncBox {
public:
    Items snapshot() const {
        std::lock_guard guard(m_lock);
        return m_items;
    }
    template <class F>
    decltype(auto) withLock(F&& body) {
        std::lock_guard guard(m_lock);
        return body(m_items);
    }

protected:
    SyncBox() = default;
    explicit SyncBox(Items items) : m_items(std::move(items)) {}

    mutable std::mutex m_lock;
    Items m_items;
};

template <class T>
class SyncArray : public SyncBox<std::vector<T>> {
public:
    void syncAddObject(T object) {
        std::lock_guard guard(this->m_lock);
        this->m_items.push_back(std::move(object));
    }
    // Removes every element equal to `object`.
    void syncRemoveObject(const T& object) {
        std::lock_guard guard(this->m_lock);
        auto& items = this->m_items;
        items.erase(std::remove(items.begin(), items.end(), object), items.end());
    }
};

class SyncDictionary : public SyncBox<nlohmann::ordered_json> {
public:
    using Json = nlohmann::ordered_json;

    SyncDictionary() : SyncBox(Json::object()) {}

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
};

}  // namespace ko
