// The client key pairs of the link handshake, made one ahead on a thread of
// their own. The thread runs at idle priority: a key takes about 13 ms of
// processor time, and it must not slow the handshake and login that run
// beside it. A take that finds no key ready makes one on the caller's thread
// rather than wait for an idle-priority thread.
#include "wire/ClientKeyMaker.h"

#include <pthread.h>
#include <sched.h>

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
    sched_param idle{};
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);  // best effort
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
    bool took = false;
    {
        std::lock_guard lock(m_lock);
        if (m_haveResult) {
            key = std::move(m_ready);
            m_haveResult = false;
            took = true;
        }
        if (!key) ++m_madeHere;
    }
    if (took) m_changed.notify_all();  // the thread starts the next one
    if (key) return key;
    // Nothing ready, or the thread's making failed: one is made here, and one
    // in the making stays for the next take.
    return m_make();
}

bool ClientKeyMaker::ready() const {
    std::lock_guard lock(m_lock);
    return m_haveResult && m_ready != nullptr;
}

uint64_t ClientKeyMaker::madeCount() const {
    std::lock_guard lock(m_lock);
    return m_made;
}

uint64_t ClientKeyMaker::madeOnDemandCount() const {
    std::lock_guard lock(m_lock);
    return m_madeHere;
}

}  // namespace kocore
