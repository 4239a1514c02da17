// Resources are disposed from a copy of the list taken under the lock, so a
// resource may add resources to its host while it is being destroyed without
// blocking, and no lock is held while bindings wait for running listeners.
#include "Biz/Framework/ResourceHost.h"

#include <utility>

namespace ko {

ResourceHost::~ResourceHost() {
    disposeResources();
}

void ResourceHost::addResource(std::shared_ptr<IResource> resource) {
    if (!resource) return;
    std::lock_guard lock(m_lock);
    m_resources.push_back(std::move(resource));
}

void ResourceHost::disposeResources() {
    for (const auto& resource : resources()) resource->onDestroy();
}

std::vector<std::shared_ptr<IResource>> ResourceHost::resources() const {
    std::lock_guard lock(m_lock);
    return m_resources;
}

}  // namespace ko
