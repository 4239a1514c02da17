// ko::KindTable: a fixed table from one integer kind to another, with the
// answer for inputs the table does not list. The business type conversions
// are each one of these.
//
// Thread affinity: immutable constexpr values, safe from any thread.
#pragma once

#include <cstddef>
#include <utility>

namespace ko {

template <class From, class To, std::size_t N>
struct KindTable {
    std::pair<From, To> entries[N];
    To otherwise;

    constexpr To operator()(From value) const {
        for (const auto& [from, to] : entries)
            if (from == value) return to;
        return otherwise;
    }
};

}  // namespace ko
