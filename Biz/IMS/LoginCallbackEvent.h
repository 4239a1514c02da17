// ko::LoginCallbackEvent: how the core's login and state callbacks reach the
// IM client without keeping it alive: a weak reference to the client, and the
// completion of the login in progress (set by each login, taken by its answer
// so it runs at most once).
//
// Thread affinity: any thread; the completion is behind a lock.
#pragma once

#include "Biz/interfaces/KOIMServer.h"

#include <memory>
#include <mutex>

namespace ko {

class KOIMSClient;

class LoginCallbackEvent {
public:
    explicit LoginCallbackEvent(std::weak_ptr<KOIMSClient> client) : m_client(std::move(client)) {}

    std::shared_ptr<KOIMSClient> client() const { return m_client.lock(); }
    void setCallback(KOIMServer::LoginResult callback) {
        std::lock_guard lock(m_lock);
        m_callback = std::move(callback);
    }
    bool hasCallback() const {
        std::lock_guard lock(m_lock);
        return static_cast<bool>(m_callback);
    }
    // The waiting completion, cleared.
    KOIMServer::LoginResult takeCallback() {
        std::lock_guard lock(m_lock);
        return std::exchange(m_callback, nullptr);
    }

private:
    const std::weak_ptr<KOIMSClient> m_client;
    mutable std::mutex m_lock;
    KOIMServer::LoginResult m_callback;
};

}  // namespace ko
