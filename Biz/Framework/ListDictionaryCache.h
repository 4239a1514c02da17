// ko::ListDictionaryCache: a thread-safe in-memory map from numeric id to a
// list whose adds and removes never duplicate an element.
//
// A stored list is immutable: an add or a remove builds a new list and puts
// it in place of the old one, so a list handed out earlier never changes
// under its holder. Elements compare with their own operator== (for JSON
// values: numbers by numeric value, strings by content). Lists keep insertion
// order. Nothing is persisted.
//
// Thread affinity: any thread. Every operation except the two "WithoutLock"
// ones holds the cache's recursive lock (cacheLock()) for its whole length;
// code that already holds that lock uses the "WithoutLock" forms.
#pragma once

#include "Biz/Framework/ResourceHost.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ko {

template <typename T>
class ListDictionaryCache : public ResourceHost {
public:
    using List = std::shared_ptr<const std::vector<T>>;
    using Map = std::unordered_map<std::int64_t, List>;

    static List makeList(std::vector<T> elements) {
        return std::make_shared<const std::vector<T>>(std::move(elements));
    }

    // Stores the list under the id, replacing any earlier one; null removes the id.
    void cacheList(List list, std::int64_t id) {
        std::lock_guard lock(m_lock);
        cacheListWithoutLock(std::move(list), id);
    }
    void cacheListWithoutLock(List list, std::int64_t id) {
        if (list)
            m_dataCache.insert_or_assign(id, std::move(list));
        else
            m_dataCache.erase(id);
    }
    List getListById(std::int64_t id) const {
        std::lock_guard lock(m_lock);
        return getListByIdWithoutLock(id);
    }
    List getListByIdWithoutLock(std::int64_t id) const {
        const auto found = m_dataCache.find(id);
        return found == m_dataCache.end() ? nullptr : found->second;
    }

    void addDataToList(const T& element, std::int64_t id) { addDataListToList({element}, id); }
    // Appends, in input order, every element not yet in the list (duplicates
    // inside the input are dropped too); an empty input does nothing.
    void addDataListToList(const std::vector<T>& elements, std::int64_t id) {
        if (elements.empty()) return;
        std::lock_guard lock(m_lock);
        std::vector<T> grown;
        if (const auto stored = getListByIdWithoutLock(id)) grown = *stored;
        for (const auto& element : elements)
            if (std::find(grown.begin(), grown.end(), element) == grown.end()) grown.push_back(element);
        cacheListWithoutLock(makeList(std::move(grown)), id);
    }
    void removeDataFromList(const T& element, std::int64_t id) { removeDataListFromList({element}, id); }
    // Removes every occurrence of each input element; a list that becomes
    // empty stays stored. An id without a list is left alone.
    void removeDataListFromList(const std::vector<T>& elements, std::int64_t id) {
        if (elements.empty()) return;
        std::lock_guard lock(m_lock);
        const auto stored = getListByIdWithoutLock(id);
        if (!stored) return;
        std::vector<T> kept;
        kept.reserve(stored->size());
        for (const auto& element : *stored)
            if (std::find(elements.begin(), elements.end(), element) == elements.end())
                kept.push_back(element);
        cacheListWithoutLock(makeList(std::move(kept)), id);
    }

    Map snapshot() const {
        std::lock_guard lock(m_lock);
        return m_dataCache;
    }
    void resetCache() {
        std::lock_guard lock(m_lock);
        m_dataCache.clear();
    }
    // The lock the locked operations take, for callers of the "WithoutLock" forms.
    std::recursive_mutex& cacheLock() const { return m_lock; }

private:
    mutable std::recursive_mutex m_lock;
    Map m_dataCache;
};

}  // namespace ko
