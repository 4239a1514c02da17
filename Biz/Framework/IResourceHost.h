// ko::IResourceHost: an object that keeps resources and releases them when it goes away.
#pragma once

#include "Biz/Framework/IResource.h"

#include <memory>

namespace ko {

class IResourceHost {
public:
    virtual ~IResourceHost() = default;
    // Safe from any thread.
    virtual void addResource(std::shared_ptr<IResource> resource) = 0;
};

}  // namespace ko
