// The relay thread: one thread running an I/O context with a work guard.
// Its destructor stops the context and joins the thread for at most five
// seconds; a thread stuck in some callback is then left behind (detached)
// rather than hanging the process on its way out.
#include "dispatcher/RelayThread.h"
#include "platform/CrashSignals.h"

#include "util/KoCoreLog.h"

#include <future>

namespace kocore {

void RelayThread::start() {
    if (m_running.load()) return;
    m_thread = std::make_shared<std::thread>([this] {
        ko::CrashSignals::installAltStackForThisThread();
        m_threadId.store(std::this_thread::get_id());
        m_io.run();
    });
    PrintLogI("RelayThread running\r\n");
    m_running.store(true);
}

bool RelayThread::isRelayThread() const {
    return m_running.load() && m_threadId.load() == std::this_thread::get_id();
}

RelayThread::~RelayThread() {
    if (m_running.load()) {
        m_io.stop();
        if (isRelayThread()) {
            m_thread->detach();
        } else {
            // The thread cannot be interrupted in the middle of a callback:
            // wait for it on a helper and give up after the limit.
            auto thread = m_thread;
            auto joined = std::async(std::launch::async, [thread] { thread->join(); });
            if (joined.wait_for(kJoinLimit) != std::future_status::ready) {
                PrintLogW("RelayThread join: timeout\r\n");
                std::thread([joined = std::move(joined)]() mutable { joined.wait(); }).detach();
            }
        }
        PrintLogI("RelayThread terminated\r\n");
        m_thread.reset();
        m_running.store(false);
    }
    m_work.reset();
}

}  // namespace kocore
