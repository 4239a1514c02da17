// The client key pairs of the link handshake, made one ahead on a thread of
// their own.
#include "wire/ClientKeyMaker.h"

#include <utility>

namespace kocore {

ClientKeyMaker::ClientKeyMaker(Make make) : m_make(std::move(make)) {
    if (!m_make) m_make = [] { return IMRSA::makeClientKeyPair(); };
    m_thread = std::thread([this] { run(); });
}

ClientKeyMaker::~ClientKeyMaker() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ClientKeyMaker::run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_haveResult; });
        if (m_stopping) return;
        lock.unlock();
        IMRSA::Pkey key = m_make();
        lock.lock();
        m_ready = std::move(key);
        m_haveResult = true;
        ++m_made;
        m_changed.notify_all();
    }
}

IMRSA::Pkey ClientKeyMaker::take() {
    IMRSA::Pkey key;
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_haveResult || m_stopping; });
        if (!m_haveResult) return nullptr;
        key = std::move(m_ready);
        m_haveResult = false;
    }
    m_changed.notify_all();  // the thread starts the next one
    return key;
}

bool ClientKeyMaker::ready() const {
    std::lock_guard lock(m_lock);
    return m_haveResult && m_ready != nullptr;
}

uint64_t ClientKeyMaker::madeCount() const {
    std::lock_guard lock(m_lock);
    return m_made;
}

}  // namespace kocore
