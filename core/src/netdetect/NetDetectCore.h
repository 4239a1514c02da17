// NetDetectCore: runs network-detection commands one after another on a
// detection thread of its own and reports each result text to the
// application's net-detect callback.
//
// Thread affinity: the detection thread; netDetect is safe from any thread (it
// parses there and queues), init and deInit belong to one thread at a time.
#pragma once

#include "netdetect/DetectCmd.h"
#include "netdetect/DetectCmdResult.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace kocore {

// netDetect is called on the application's threads: it parses there, reports
// a rejected command there and queues the rest; every check and every other
// report runs on the detection thread. init and deInit belong to one thread
// at a time. Created only through NetDetectCoreHolder, always owned by a
// shared_ptr; a queued job and the detection thread each hold one.
class NetDetectCore : public std::enable_shared_from_this<NetDetectCore> {
public:
    // How long deInit waits for the detection thread before letting it go.
    static constexpr std::chrono::seconds kStopWait{5};

    NetDetectCore();
    ~NetDetectCore();
    NetDetectCore(const NetDetectCore&) = delete;
    NetDetectCore& operator=(const NetDetectCore&) = delete;

    // Starts the detection thread (de-initialising first when running).
    void init();
    // Stops the io service and waits up to kStopWait for the thread; a job in
    // progress runs to its end, queued ones wait for the next init.
    void deInit();
    // Parses the command; a malformed or empty one is reported at once on this
    // thread (error code 1), any other is queued for the detection thread.
    void netDetect(const char* json);
    // One queued command, on the detection thread.
    void asyncNetDetect(DetectCmd cmd);
    // Body of the detection thread.
    void IoServiceThread();

    // One check each; neither touches the core's state.
    void pingDetect(const std::string& host, int count, int interval, int timeoutMs,
                    DetectItemResult& result);
    void connectDetect(const std::string& host, int port, int timeoutMs, DetectItemResult& result);

    // How long one second of the checks' intervals and time-outs lasts
    // (tests shorten it). Set before requesting detection.
    void setSecondLength(std::chrono::milliseconds length) { m_secondLength = length; }

private:
    static void report(const DetectCmdResult& result);

    boost::asio::io_context m_io;
    std::shared_ptr<std::thread> m_thread;
    std::shared_future<void> m_threadEnded;  // ready once the thread's body returned
    std::shared_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
    bool m_deInit = true;
    std::chrono::milliseconds m_secondLength{1000};
};

}  // namespace kocore
