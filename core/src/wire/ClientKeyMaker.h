// ClientKeyMaker: makes the client's RSA key pairs of the link handshake ahead
// of need, one at a time, on a thread of its own, so that a handshake finds
// its key ready instead of waiting the generation out.
//
// Thread affinity: any thread; every member takes the lock. The key thread
// lives from construction to destruction.
#pragma once

#include "wire/IMRSA.h"

#include <pthread.h>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kocore {

// Keeps one key pair ready. take() hands it out and the thread starts the
// next one at once; a take() that finds none ready (two takes back to back)
// waits for the one in the making, whose thread it lifts from idle to normal
// priority meanwhile. No key is handed out twice.
class ClientKeyMaker {
public:
    using Make = std::function<IMRSA::Pkey()>;

    // `make` defaults to IMRSA::makeClientKeyPair. The first key is started at once.
    explicit ClientKeyMaker(Make make = {});
    // Waits for a key being made, then ends the thread.
    ~ClientKeyMaker();
    ClientKeyMaker(const ClientKeyMaker&) = delete;
    ClientKeyMaker& operator=(const ClientKeyMaker&) = delete;

    // The ready key pair, or the one in the making once made; when the making
    // failed, one made on the caller's thread; null when that fails too.
    IMRSA::Pkey take();
    // A key pair is ready now.
    bool ready() const;
    // Key pairs the thread made so far, failures included.
    uint64_t madeCount() const;
    // Key pairs take() had to make itself (after a failed making).
    uint64_t madeOnDemandCount() const;

private:
    void run();
    static void setPolicy(pthread_t thread, int policy);

    Make m_make;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    IMRSA::Pkey m_ready;
    bool m_haveResult = false;  // m_ready holds the result of the last making (null for a failure)
    bool m_stopping = false;
    bool m_urgent = false;  // a take waits: the making runs at normal priority
    uint64_t m_made = 0;
    uint64_t m_madeHere = 0;
    std::thread m_thread;
};

}  // namespace kocore
