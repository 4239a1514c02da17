// The client key pairs of the link handshake, made one ahead on a thread of
// their own. The thread runs at idle priority: a key takes about 13 ms of
// processor time, and it must not slow the handshake and login that run
// beside it. A take that finds no key ready lifts the thread to normal
// priority and waits for the key in the making, which has had a head start.
#include "wire/ClientKeyMaker.h"
#include "platform/CrashSignals.h"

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
    ko::CrashSignals::installAltStackForThisThread();
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_haveResult; });
        if (m_stopping) return;
        if (!m_urgent) setPolicy(pthread_self(), SCHED_IDLE);
        lock.unlock();
        IMRSA::Pkey key = m_make();
        lock.lock();
        m_ready = std::move(key);
        m_haveResult = true;
        m_urgent = false;
        ++m_made;
        m_changed.notify_all();
    }
}

void ClientKeyMaker::setPolicy(pthread_t thread, int policy) {
    sched_param param{};
    (void)pthread_setschedparam(thread, policy, &param);  // best effort
}

IMRSA::Pkey ClientKeyMaker::take() {
    IMRSA::Pkey key;
    {
        std::unique_lock lock(m_lock);
        if (!m_haveResult && !m_stopping) {
            // Two takes back to back: the key in the making is wanted now.
            m_urgent = true;
            setPolicy(m_thread.native_handle(), SCHED_OTHER);
            m_changed.wait(lock, [this] { return m_haveResult || m_stopping; });
        }
        if (m_haveResult) {
            key = std::move(m_ready);
            m_haveResult = false;
        }
        if (!key) ++m_madeHere;
    }
    m_changed.notify_all();  // the thread starts the next one
    if (key) return key;
    // The thread's making failed: one more try here.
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
