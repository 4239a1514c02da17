// The inspector remembers the observed object's identity next to the weak
// reference: the object's own destruction (ObservableObject) tells its
// inspectors to unregister at a time when weak references to it have already
// expired, and the token must only ever be handed back to the object that
// issued it.
#include "Biz/Framework/BlockKVOInspector.h"

#include <utility>

namespace ko {

BlockKVOInspector::BlockKVOInspector(const std::shared_ptr<KvoSubject>& target, std::string keyPath,
                                     Operation operation)
    : m_keyPath(std::move(keyPath)) {
    if (!target) return;
    m_target = target;
    m_targetIdentity = target.get();
    m_removed = false;
    m_token = target->addObserver(
        m_keyPath, [operation = std::move(operation)](KvoSubject& object, const KvoChange& change) {
            if (operation) operation(object, change);
        });
}

BlockKVOInspector::~BlockKVOInspector() {
    std::shared_ptr<KvoSubject> target;
    {
        std::lock_guard lock(m_lock);
        target = m_target.lock();
    }
    if (target) removeObserver(*target);
}

void BlockKVOInspector::removeObserver(KvoSubject& object) {
    KvoSubject::Token token = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_removed || &object != m_targetIdentity) return;
        token = std::exchange(m_token, 0);
        m_target.reset();
        m_targetIdentity = nullptr;
        m_removed = true;
    }
    object.removeObserver(token);
}

bool BlockKVOInspector::isRemove() const {
    std::lock_guard lock(m_lock);
    return m_removed;
}

std::shared_ptr<KvoSubject> BlockKVOInspector::target() const {
    std::lock_guard lock(m_lock);
    return m_target.lock();
}

}  // namespace ko
