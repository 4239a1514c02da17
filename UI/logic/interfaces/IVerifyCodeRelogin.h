// ko::IVerifyCodeRelogin: signing in again with a verify code after the
// server asked for one (results 405, 410, 411, 487). The re-login flow
// implements it; tests record the request.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/IWindowView.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace ko {

class IVerifyCodeRelogin {
public:
    virtual ~IVerifyCodeRelogin() = default;

    // `window` null: the flow picks its own.
    virtual void reloginWithVeriyCode(const Error& error, const nlohmann::ordered_json& data,
                                      std::shared_ptr<IWindowView> window) = 0;
};

}  // namespace ko
