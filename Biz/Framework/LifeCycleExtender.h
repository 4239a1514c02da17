// ko::LifeCycleExtender: keeps an object alive while it works. An object that
// stores an extender holding itself lives until terminate() breaks the
// cycle, so its caller need not keep it.
//
// Thread affinity: every member is safe from any thread (object() and
// terminate() are atomic).
#pragma once

#include <memory>
#include <mutex>

namespace ko {

class LifeCycleExtender {
public:
    explicit LifeCycleExtender(std::shared_ptr<void> object) : m_object(std::move(object)) {}
    static std::shared_ptr<LifeCycleExtender> lifeCycleExtenderWithObject(std::shared_ptr<void> object) {
        return std::make_shared<LifeCycleExtender>(std::move(object));
    }

    std::shared_ptr<void> object() const {
        std::lock_guard lock(m_lock);
        return m_object;
    }
    void setObject(std::shared_ptr<void> object) {
        std::shared_ptr<void> previous;
        std::lock_guard lock(m_lock);
        previous.swap(m_object);
        m_object = std::move(object);
    }
    // Drops the object. It is released after the lock is, so an object whose
    // destruction ends this extender too does not find the lock held.
    void terminate() {
        std::shared_ptr<void> dropped;
        {
            std::lock_guard lock(m_lock);
            dropped.swap(m_object);
        }
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<void> m_object;
};

}  // namespace ko
