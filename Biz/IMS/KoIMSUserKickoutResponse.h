// ko::KoIMSUserKickoutResponse: the server signed the user off: why
// (`reason`), which platform's client caused it (`fromPlatform`) and whether
// the saved account is to be cleared (`clearAcc`). Built from a "user"
// "kickout" notice and by the state callback from a login result.
//
// Thread affinity: none; a plain value.
#pragma once

#include "Biz/IMS/KOIMSResponseObject.h"

#include <cstdint>

namespace ko {

class KoIMSUserKickoutResponse : public KOIMSResponseObject {
public:
    KoIMSUserKickoutResponse() = default;

    std::int32_t reason() const { return m_reason; }
    void setReason(std::int32_t value) { m_reason = value; }
    std::int32_t fromPlatform() const { return m_fromPlatform; }
    void setFromPlatform(std::int32_t value) { m_fromPlatform = value; }
    bool clearAcc() const { return m_clearAcc; }
    void setClearAcc(bool value) { m_clearAcc = value; }

private:
    std::int32_t m_reason = 0;
    std::int32_t m_fromPlatform = 0;
    bool m_clearAcc = false;
};

}  // namespace ko
