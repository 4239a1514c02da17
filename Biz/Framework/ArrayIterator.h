// ko::ArrayIterator: walks an array once around, starting after a given index.
//
// With start index s and n elements, nextObject() yields the elements at s+1,
// s+2, ... (indexes taken modulo n, so the walk wraps to the front) and ends
// with the element at s itself: n elements in all, then nothing on every
// later call. The chat list uses it to find the next chat with unread
// messages after the current one.
//
// Thread affinity: a plain value with no locking; use it from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ko {

template <class T>
class ArrayIterator {
public:
    ArrayIterator(std::vector<T> array, std::uint64_t startIndex)
        : m_array(std::move(array)), m_startIndex(startIndex), m_currentIndex(startIndex) {}

    static std::shared_ptr<ArrayIterator> iteratorWithArray(std::vector<T> array, std::uint64_t startIndex) {
        return std::make_shared<ArrayIterator>(std::move(array), startIndex);
    }

    // The next element of the walk, or nullptr once it is over (or at once for
    // an empty array). The pointer is valid as long as the iterator lives.
    const T* nextObject() {
        if (m_array.empty()) return nullptr;
        ++m_currentIndex;
        const std::uint64_t count = m_array.size();
        // Distances are taken modulo 2^64, so a start index near the top of the
        // range walks the same n elements as any other.
        const std::uint64_t walked = m_currentIndex - m_startIndex;
        if (walked > count) return nullptr;
        return &m_array[(m_startIndex % count + walked) % count];
    }

    const std::vector<T>& array() const { return m_array; }
    std::uint64_t startIndex() const { return m_startIndex; }
    // Goes on counting after the walk is over.
    std::uint64_t currentIndex() const { return m_currentIndex; }

private:
    std::vector<T> m_array;
    std::uint64_t m_startIndex;
    std::uint64_t m_currentIndex;
};

}  // namespace ko
