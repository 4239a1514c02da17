// ko::NotifyCallbackEvent: how the core's event callback reaches the IM
// client without keeping it alive: a weak reference to the client, and the
// completion of the public-account login in progress (set by each such login,
// taken by its first answer).
//
// Thread affinity: any thread; the completion is behind a lock.
#pragma once

#include "Biz/interfaces/KOIMServer.h"

#include <memory>
#include <mutex>

namespace ko {

class KOIMSClient;

class NotifyCallbackEvent {
public:
    explicit NotifyCallbackEvent(std::weak_ptr<KOIMSClient> client) : m_client(std::move(client)) {}

    std::shared_ptr<KOIMSClient> client() const { return m_client.lock(); }
    void setCallback(KOIMServer::PublicAccountResult callback) {
        std::lock_guard lock(m_lock);
        m_callback = std::move(callback);
    }
    KOIMServer::PublicAccountResult takeCallback() {
        std::lock_guard lock(m_lock);
        return std::exchange(m_callback, nullptr);
    }

private:
    const std::weak_ptr<KOIMSClient> m_client;
    mutable std::mutex m_lock;
    KOIMServer::PublicAccountResult m_callback;
};

}  // namespace ko
