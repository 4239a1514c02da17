// ko::BlockKVOInspector: watches one key path of an observable object with a function.
//
// Made with the object (held weakly), the key path and the operation; it
// registers at once and is called with the object and the change (old and new
// value) on the thread that makes the change. Its owner ends the observation
// by releasing it, or by telling it removeObserver(); both unregister exactly
// once. As with any observer of ko::KvoSubject, a change made on another
// thread while the observation ends may still reach the operation once; the
// operation is held by the registration, so such a call is safe. Safe from any
// thread.
#pragma once

#include "platform/KvoSubject.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ko {

class BlockKVOInspector {
public:
    using Operation = std::function<void(KvoSubject& object, const KvoChange& change)>;

    BlockKVOInspector(const std::shared_ptr<KvoSubject>& target, std::string keyPath, Operation operation);
    static std::shared_ptr<BlockKVOInspector> create(const std::shared_ptr<KvoSubject>& target,
                                                     std::string keyPath, Operation operation) {
        return std::make_shared<BlockKVOInspector>(target, std::move(keyPath), std::move(operation));
    }
    ~BlockKVOInspector();
    BlockKVOInspector(const BlockKVOInspector&) = delete;
    BlockKVOInspector& operator=(const BlockKVOInspector&) = delete;

    // Unregisters from object, which must be the observed object; a second call, or another
    // object, changes nothing.
    void removeObserver(KvoSubject& object);

    bool isRemove() const;
    // The observed object while it exists and the observation lasts.
    std::shared_ptr<KvoSubject> target() const;
    const std::string& keyPath() const { return m_keyPath; }

private:
    const std::string m_keyPath;
    mutable std::mutex m_lock;
    std::weak_ptr<KvoSubject> m_target;
    const KvoSubject* m_targetIdentity = nullptr;  // compared only, never dereferenced
    KvoSubject::Token m_token = 0;
    bool m_removed = true;
};

}  // namespace ko
