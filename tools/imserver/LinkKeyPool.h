// LinkKeyPool: the per-connection RSA keys of S2, generated ahead of need.
//
// A key generation costs far more than the rest of a handshake, so a thread
// of the pool keeps a few fresh keys ready and a handshake only takes one.
// Every key is handed out once. When the pool runs dry (a burst of logins),
// take() generates the key on the caller's thread and the pool refills behind.
#pragma once

#include "RsaHandshakeServer.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace ko::imserver {

// Thread affinity: any thread. The filling thread starts with start() and is
// joined by the destructor (after the key it is making, if any).
class LinkKeyPool {
public:
    // Keeps `ready` keys of `bits` bits; 0 makes every key on demand.
    explicit LinkKeyPool(std::size_t ready, unsigned bits = 1024);
    ~LinkKeyPool();
    LinkKeyPool(const LinkKeyPool&) = delete;
    LinkKeyPool& operator=(const LinkKeyPool&) = delete;

    // Starts filling (once; later calls do nothing).
    void start();
    // A fresh key, never handed out before.
    kotest::RsaHandshakeServer::Pkey take();
    // Keys ready now.
    std::size_t readyCount() const;

private:
    void fill();

    const std::size_t m_target;
    const unsigned m_bits;
    mutable std::mutex m_mutex;  // guards the members below
    std::condition_variable m_wanted;
    std::deque<kotest::RsaHandshakeServer::Pkey> m_ready;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace ko::imserver
