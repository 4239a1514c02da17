// ko::WeakOwner: the owner of an event, held without keeping it alive.
//
// An owner is known by its identity (the address its own `this` has, as a
// const void*), which is what senders are compared with; the identity is never
// dereferenced. Given a shared_ptr or weak_ptr, the owner is also tracked:
// get() answers null once it is gone. Given only an identity (an owner that
// makes its events in its constructor, before any shared_ptr to it exists),
// get() keeps answering that identity, which is sound because such an owner
// holds its events and so outlives every firing it makes. Immutable after
// construction; safe from any thread.
#pragma once

#include <memory>

namespace ko {

class WeakOwner {
public:
    WeakOwner() = default;
    WeakOwner(const void* identity) : m_identity(identity) {}
    template <typename T>
    WeakOwner(const std::shared_ptr<T>& owner)
        : m_identity(static_cast<const void*>(owner.get())),
          m_tracked(owner),
          m_isTracked(owner != nullptr) {}
    template <typename T>
    WeakOwner(const std::weak_ptr<T>& owner) : WeakOwner(owner.lock()) {}

    // The owner's identity, or null once a tracked owner is gone.
    const void* get() const {
        if (m_isTracked && m_tracked.expired()) return nullptr;
        return m_identity;
    }
    // Whether candidate is the owner itself (a null candidate never is).
    bool isOwner(const void* candidate) const { return candidate && candidate == get(); }

private:
    const void* m_identity = nullptr;
    std::weak_ptr<const void> m_tracked;
    bool m_isTracked = false;
};

}  // namespace ko
