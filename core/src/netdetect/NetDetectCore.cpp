// Network detection on the application's behalf. A command names hosts to
// ping and host-port pairs to connect to; its checks run one after another,
// synchronously, on the detection thread, and one JSON result text goes to
// the application's callback. Commands run in the order they were given, each
// on its own copy of the parsed command. A command that does not parse, or
// names nothing, is answered at once on the caller's thread with error code 1.
//
// The io service stays alive between commands through a work guard that is
// installed before the thread starts, so the thread cannot find it idle and
// end. deInit stops the service; a job in progress has no interruption point
// and runs to its end, queued ones wait for the next init.
#include "netdetect/NetDetectCore.h"

#include "netdetect/ConnectChecker.h"
#include "netdetect/NetDetectCoreHolder.h"
#include "netdetect/PingWorker.h"
#include "util/KoCoreLog.h"
#include "util/KoTick.h"

#include <boost/asio/post.hpp>

namespace kocore {
namespace {

constexpr int kPingInterval = 1;  // seconds between two echo requests
constexpr int kMaxPort = 65535;

}  // namespace

NetDetectCore::NetDetectCore() = default;

NetDetectCore::~NetDetectCore() {
    if (!m_deInit) deInit();
}

void NetDetectCore::init() {
    if (!m_deInit) deInit();
    if (!m_thread) {
        if (!m_work)
            m_work =
                std::make_shared<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
                    m_io.get_executor());
        m_io.restart();  // a stopped service runs again; no other thread runs it now
        auto ended = std::make_shared<std::promise<void>>();
        m_threadEnded = ended->get_future().share();
        m_thread = std::make_shared<std::thread>([self = shared_from_this(), ended] {
            self->IoServiceThread();
            ended->set_value();
        });
    }
    m_deInit = false;
}

void NetDetectCore::deInit() {
    if (m_deInit) return;
    m_io.stop();
    if (m_thread) {
        if (m_thread->get_id() == std::this_thread::get_id()) {
            m_thread->detach();  // called from a report: the thread ends after it
        } else if (m_threadEnded.wait_for(kStopWait) == std::future_status::ready) {
            m_thread->join();
        } else {
            PrintLogW("\nNetDetectCore: the detection thread did not stop within %lld s; left to finish",
                      static_cast<long long>(kStopWait.count()));
            m_thread->detach();
        }
        m_thread.reset();
    }
    m_deInit = true;
}

void NetDetectCore::IoServiceThread() {
    m_io.run();
}

void NetDetectCore::netDetect(const char* json) {
    DetectCmd cmd;
    if (!json || !cmd.parseJson(json) || cmd.items.empty()) {
        PrintLogD("\nnetDetect: the command is malformed or names nothing");
        DetectCmdResult error;
        error.errCode = DetectCmdResult::kMalformed;
        report(error);
        return;
    }
    boost::asio::post(m_io, [self = shared_from_this(), cmd = std::move(cmd)]() mutable {
        self->asyncNetDetect(std::move(cmd));
    });
}

void NetDetectCore::asyncNetDetect(DetectCmd cmd) {
    DetectCmdResult outcome;
    for (const DetectItem& item : cmd.items) {
        DetectResult result;
        result.traceId = item.traceId;
        result.busiType = item.busiType;
        if (item.busiType == DETECT_BUSI_TYPE_PING) {
            for (const DetectAddr& addr : item.addrs) {
                DetectItemResult check;
                pingDetect(addr.ip, item.queryCount, kPingInterval, item.timeout, check);
                result.items.push_back(std::move(check));
            }
        } else if (item.busiType == DETECT_BUSI_TYPE_CONNECT) {
            for (const DetectAddr& addr : item.addrs) {
                for (int32_t port : addr.ports) {
                    DetectItemResult check;
                    connectDetect(addr.ip, port, item.timeout, check);
                    result.items.push_back(std::move(check));
                }
            }
        } else {
            PrintLogD("not support %s", item.busiType.c_str());
        }
        outcome.results.push_back(std::move(result));
    }
    report(outcome);
}

void NetDetectCore::pingDetect(const std::string& host, int count, int interval, int timeoutMs,
                               DetectItemResult& result) {
    netchecker::PingWorker worker;
    worker.setSecondLength(m_secondLength);
    worker.runPing(host.c_str(), count, interval, timeoutMs / 1000, 0);
    netchecker::PingStatus status;
    worker.getPingStatus(status);
    result.host = host;
    result.ip = status.ip;
    result.pkgSent = status.sent;
    result.pkgReceived = status.received;
    result.min = status.minrtt;
    result.max = status.maxrtt;
    result.avg = status.avgrtt;
}

void NetDetectCore::connectDetect(const std::string& host, int port, int timeoutMs,
                                  DetectItemResult& result) {
    result.host = host;
    result.port = port;
    // A port outside the TCP range would wrap to some other port.
    if (port < 1 || port > kMaxPort) {
        PrintLogD("\nconnectDetect: port %d is out of range", port);
        return;
    }
    auto checker = std::make_shared<netchecker::ConnectChecker>();
    checker->setSecondLength(m_secondLength);
    checker->init();
    const int64_t start = koutils::monotonicTick();
    std::string peer;
    result.success = checker->checkConnect(host, port, timeoutMs, peer);
    result.timeUsed = static_cast<int32_t>(koutils::monotonicTick() - start);
    checker->deInit();
}

void NetDetectCore::report(const DetectCmdResult& result) {
    IKoCoreNetDetectCallback* callback = NetDetectCallbackHolder::instance().load();
    if (!callback) return;
    const std::string text = result.toJson();
    callback->reportNetStatus(text.c_str());
}

}  // namespace kocore
