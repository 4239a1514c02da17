// The filling thread of the per-connection key pool.
#include "LinkKeyPool.h"

namespace ko::imserver {

LinkKeyPool::LinkKeyPool(std::size_t ready, unsigned bits) : m_target(ready), m_bits(bits) {}

LinkKeyPool::~LinkKeyPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wanted.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void LinkKeyPool::start() {
    std::lock_guard lock(m_mutex);
    if (m_target == 0 || m_thread.joinable() || m_stopping) return;
    m_thread = std::thread([this] { fill(); });
}

kotest::RsaHandshakeServer::Pkey LinkKeyPool::take() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_ready.empty()) {
            kotest::RsaHandshakeServer::Pkey key = std::move(m_ready.front());
            m_ready.pop_front();
            m_wanted.notify_one();
            return key;
        }
    }
    return kotest::RsaHandshakeServer::generate(m_bits);
}

std::size_t LinkKeyPool::readyCount() const {
    std::lock_guard lock(m_mutex);
    return m_ready.size();
}

void LinkKeyPool::fill() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wanted.wait(lock, [this] { return m_stopping || m_ready.size() < m_target; });
        if (m_stopping) return;
        lock.unlock();
        kotest::RsaHandshakeServer::Pkey key = kotest::RsaHandshakeServer::generate(m_bits);
        lock.lock();
        m_ready.push_back(std::move(key));
    }
}

}  // namespace ko::imserver
