// ko::ZTEXTPageableResult: what a page of a paged query offers its reader
// (message history and similar lists).
//
// Thread affinity: implementations are plain values; read from any thread
// once built.
#pragma once

#include <cstdint>
#include <vector>

namespace ko {

template <class Item>
class ZTEXTPageableResult {
public:
    virtual ~ZTEXTPageableResult() = default;

    // Total number of items of the query.
    virtual std::int32_t total() const = 0;
    // The items of this page.
    virtual const std::vector<Item>& list() const = 0;
    // The page was served from the local store.
    virtual bool isLocalMsg() const = 0;
    // The page does not reach the newest item: newer ones exist.
    virtual bool isNotMsgNewest() const = 0;
};

}  // namespace ko
