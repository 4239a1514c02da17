// ko::ArrayMap: a map that keeps its entries in insertion order.
//
// Meant for a handful of entries (the progress table of a task's children, for
// one): every lookup and every setValue() is a linear search from the front.
// Keys are compared with ==, each key occurs at most once, and neither key
// nor value of an entry is ever null: for raw-pointer and shared_ptr keys and
// values, a null key is ignored and a null value counts as no value.
//
// Thread affinity: a plain value with no locking; its owner serialises access.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace ko {

namespace arraymap_detail {
template <class T>
struct IsNullable : std::is_pointer<T> {};
template <class T>
struct IsNullable<std::shared_ptr<T>> : std::true_type {};
}  // namespace arraymap_detail

template <class Key, class Value>
class ArrayMap {
public:
    struct Entry {
        Key key;
        Value value;
    };

    // What getEntryIndexByKey() answers for an absent key (the largest signed 64-bit value).
    static constexpr std::uint64_t kNotFound = std::numeric_limits<std::int64_t>::max();

    ArrayMap() = default;

    // With a value: replaces the value of an existing key in place (the entry
    // keeps its position), or appends a new entry. Without a value (nullopt or
    // null): removes the key's entry, if any. A null key does nothing.
    void setValue(std::optional<Value> value, const Key& key) {
        if (isNull(key)) return;
        const std::uint64_t index = getEntryIndexByKey(key);
        const bool present = index != kNotFound;
        if (!value || isNull(*value)) {
            if (present) m_array.erase(m_array.begin() + static_cast<std::ptrdiff_t>(index));
            return;
        }
        if (present) {
            m_array[index] = Entry{key, std::move(*value)};
        } else {
            m_array.push_back(Entry{key, std::move(*value)});
        }
    }

    // The key's whole entry (key and value), or nullptr for a null or absent
    // key. Valid until the map next changes.
    const Entry* valueForKey(const Key& key) const {
        const std::uint64_t index = getEntryIndexByKey(key);
        return index == kNotFound ? nullptr : &m_array[index];
    }

    // Position of the key's entry, or kNotFound.
    std::uint64_t getEntryIndexByKey(const Key& key) const {
        if (isNull(key)) return kNotFound;
        for (std::size_t i = 0; i < m_array.size(); ++i) {
            if (m_array[i].key == key) return i;
        }
        return kNotFound;
    }

    // The values, and the keys, in entry order.
    std::vector<Value> getValues() const {
        std::vector<Value> values;
        values.reserve(m_array.size());
        for (const auto& entry : m_array) values.push_back(entry.value);
        return values;
    }
    std::vector<Key> getKeys() const {
        std::vector<Key> keys;
        keys.reserve(m_array.size());
        for (const auto& entry : m_array) keys.push_back(entry.key);
        return keys;
    }

    std::uint64_t count() const { return m_array.size(); }
    const std::vector<Entry>& array() const { return m_array; }

private:
    template <class T>
    static bool isNull(const T& item) {
        if constexpr (arraymap_detail::IsNullable<T>::value) {
            return item == nullptr;
        } else {
            return false;
        }
    }

    std::vector<Entry> m_array;
};

}  // namespace ko
