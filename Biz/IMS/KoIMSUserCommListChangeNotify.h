// ko::KoIMSUserCommListChangeNotify: the server's "list_change" notice: one
// common list of the user changed, and its flag (version) is now `flag`.
//
// Thread affinity: a value built on "dataQueue" and then handed on.
#pragma once

#include "Biz/IMS/KOIMSObject.h"

#include <cstdint>

namespace ko {

class KoIMSUserCommListChangeNotify : public KOIMSObject {
public:
    std::int32_t listType() const { return m_listType; }
    void setListType(std::int32_t type) { m_listType = type; }
    std::int64_t flag() const { return m_flag; }
    void setFlag(std::int64_t flag) { m_flag = flag; }

private:
    std::int32_t m_listType = 0;
    std::int64_t m_flag = 0;
};

}  // namespace ko
