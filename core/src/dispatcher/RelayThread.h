// RelayThread: the one thread that runs the core's sends, the login automata
// and their reports, in the order they were posted.
//
// Thread affinity: start, stop and the destructor on the application's thread;
// work reaches the thread through io() from any thread.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace kocore {

// start, stop and the destructor are called from the application's thread;
// work reaches the thread through io(). The run loop never ends for lack of
// work: once started it runs until the object goes, and stop() leaves it
// running so nothing queued is ever lost.
class RelayThread {
public:
    RelayThread() = default;
    ~RelayThread();
    RelayThread(const RelayThread&) = delete;
    RelayThread& operator=(const RelayThread&) = delete;

    void start();
    // Kept for symmetry with start: the thread keeps running.
    void stop() {}
    bool running() const { return m_running.load(); }
    bool isRelayThread() const;
    boost::asio::io_context& io() { return m_io; }

    // How long the destructor waits for the thread before leaving it behind.
    static constexpr std::chrono::seconds kJoinLimit{5};

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work{m_io.get_executor()};
    std::shared_ptr<std::thread> m_thread;
    std::atomic<std::thread::id> m_threadId{};
    std::atomic<bool> m_running{false};
};

}  // namespace kocore
