// ko::IKOBMCookieHelper: the login subsystem's operation that puts the signed-in
// session's cookies and the device headers on a request for one of the
// service's own domains. The request builder calls it last, after every
// modifier; requests to other hosts are left as they are.
//
// Thread affinity: called on whatever thread builds the request;
// implementations must be safe from any thread.
#pragma once

#include "platform/http/HttpTypes.h"

namespace ko {

class IKOBMCookieHelper {
public:
    virtual ~IKOBMCookieHelper() = default;
    virtual void buildPassportCookiesForRequest(http::URLRequest& request) const = 0;
};

}  // namespace ko
