// ko::KOIMSCallbackBridge: how a core callback reaches the IM client without
// keeping it alive: a weak reference to the client, and the completion of the
// one operation in progress (set by each start, taken by its answer so it
// runs at most once). LoginCallbackEvent and NotifyCallbackEvent are its two
// uses.
//
// Thread affinity: any thread; the completion is behind a lock.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace ko {

class KOIMSClient;

template <class Callback>
class KOIMSCallbackBridge {
public:
    explicit KOIMSCallbackBridge(std::weak_ptr<KOIMSClient> client) : m_client(std::move(client)) {}

    // The client, or null once it is gone.
    std::shared_ptr<KOIMSClient> client() const { return m_client.lock(); }
    // Replaces any earlier completion.
    void setCallback(Callback callback) {
        std::lock_guard lock(m_lock);
        m_callback = std::move(callback);
    }
    bool hasCallback() const {
        std::lock_guard lock(m_lock);
        return static_cast<bool>(m_callback);
    }
    // The waiting completion, cleared.
    Callback takeCallback() {
        std::lock_guard lock(m_lock);
        return std::exchange(m_callback, nullptr);
    }

private:
    const std::weak_ptr<KOIMSClient> m_client;
    mutable std::mutex m_lock;
    Callback m_callback;
};

}  // namespace ko
