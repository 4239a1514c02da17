// ko::ZTEXTPageableResultObj: one page of a paged query, as a plain value.
//
// Thread affinity: a plain value with no locking; build it on one thread, then
// hand it over.
#pragma once

#include "Biz/Framework/ZTEXTPageableResult.h"

#include <cstdint>
#include <vector>

namespace ko {

template <class Item>
class ZTEXTPageableResultObj : public ZTEXTPageableResult<Item> {
public:
    std::int32_t total() const override { return m_total; }
    void setTotal(std::int32_t total) { m_total = total; }

    const std::vector<Item>& list() const override { return m_list; }
    void setList(std::vector<Item> list) { m_list = std::move(list); }

    bool isLocalMsg() const override { return m_isLocalMsg; }
    void setIsLocalMsg(bool isLocalMsg) { m_isLocalMsg = isLocalMsg; }

    bool isNotMsgNewest() const override { return m_isNotMsgNewest; }
    void setIsNotMsgNewest(bool isNotMsgNewest) { m_isNotMsgNewest = isNotMsgNewest; }

private:
    std::int32_t m_total = 0;
    std::vector<Item> m_list;
    bool m_isLocalMsg = false;
    bool m_isNotMsgNewest = false;
};

}  // namespace ko
