// Inspectors are told to unregister outside the list lock: unregistering takes
// the object's observer lock, and an inspector released there may run code of
// its own owner.
#include "Biz/Framework/ObservableObject.h"

#include <algorithm>
#include <utility>

namespace ko {

ObservableObject::~ObservableObject() {
    removeAllInspectors();
}

void ObservableObject::addBlockKVOInspector(std::shared_ptr<BlockKVOInspector> inspector) {
    if (!inspector) return;
    std::lock_guard lock(m_lock);
    m_inspectors.push_back(std::move(inspector));
}

void ObservableObject::removeBlockKVOInspector(const std::shared_ptr<BlockKVOInspector>& inspector) {
    if (!inspector) return;
    {
        std::lock_guard lock(m_lock);
        std::erase(m_inspectors, inspector);
    }
    inspector->removeObserver(*this);
}

void ObservableObject::removeAllInspectors() {
    std::vector<std::shared_ptr<BlockKVOInspector>> inspectors;
    {
        std::lock_guard lock(m_lock);
        inspectors.swap(m_inspectors);
    }
    for (const auto& inspector : inspectors) inspector->removeObserver(*this);
}

std::vector<std::shared_ptr<BlockKVOInspector>> ObservableObject::kvoInspectors() const {
    std::lock_guard lock(m_lock);
    return m_inspectors;
}

}  // namespace ko
