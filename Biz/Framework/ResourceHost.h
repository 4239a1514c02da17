// ko::ResourceHost: keeps the listener bindings made with it as host and ends them when it goes away.
//
// The base of managers, facades and window coordinators; an object that is not
// one keeps a ResourceHost member of its own and binds through it. Destruction
// runs disposeResources(), after which no listener bound through this host is
// running on another thread or will run again. Because a base is destroyed
// after its derived part, a subclass whose listeners reach its own members
// calls disposeResources() first in its own destructor (and a class holding a
// ResourceHost member declares it last, so that it is destroyed first).
// A host must not be destroyed while the destroying thread holds a lock that one
// of its listeners may be waiting for on another thread. Safe from any thread.
#pragma once

#include "Biz/Framework/IResourceHost.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ko {

class ResourceHost : public IResourceHost {
public:
    ResourceHost() = default;
    ~ResourceHost() override;
    ResourceHost(const ResourceHost&) = delete;
    ResourceHost& operator=(const ResourceHost&) = delete;

    void addResource(std::shared_ptr<IResource> resource) override;
    // Calls onDestroy() on each resource in the order added; the list is kept.
    void disposeResources();
    std::vector<std::shared_ptr<IResource>> resources() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<IResource>> m_resources;
};

}  // namespace ko
