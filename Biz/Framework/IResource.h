// ko::IResource: something a host releases when it goes away.
#pragma once

namespace ko {

class IResource {
public:
    virtual ~IResource() = default;
    // Called by the host, on the thread that disposes it.
    virtual void onDestroy() = 0;
};

}  // namespace ko
