// The whole receive path of a pushed chat message: a frame's payload (a
// serialized message notice) handed up where the socket link hands frames to
// the server manager, converted to its text packet, offered to the login
// master, and delivered to the application's event callback through the
// session of a logged-in core. Beside it, in the same run, the converter
// alone on the same bytes, so the share the path adds is read as a ratio.
//
// Target: the whole path at 50,000 or more notices per second on one core
// (items_per_second of BM_ReceivePathToSessionCallback); the ratio to
// BM_ReceivePathConverterAlone shows what the path costs beyond converting.
//
// The core logs in to the in-process loopback server first (once per
// benchmark run); the link then stays idle while the payloads are fed on the
// benchmark's thread. The link trusts the keys of the tests' deployment file.
#include "ChatNoticeBytes.h"
#include "IMNetManager/IMNetManager.h"
#include "IMNetManager/KoServerManager.h"
#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/xmpp/BaseResponse.h"
#include "ImServer.h"
#include "KoCoreEnv.h"
#include "LoginResponders.h"
#include "RequestAcknowledger.h"
#include "RsaHandshakeServer.h"
#include "platform/Deployment.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace {

const bool kReceiveDeploymentChosen = setenv(ko::Deployment::kFileEnv, KO_BENCH_DEPLOYMENT_FILE, 0) == 0;

// Counts the packets the application hears; keeps the first one's command.
class ReceiveCountingEvents final : public kocore::IEvtCallback {
public:
    std::atomic<long long> packets{0};
    std::atomic<long long> chatPackets{0};
    void notify(const char* data, int len, long long) override {
        packets.fetch_add(1, std::memory_order_relaxed);
        if (len > 4 && std::string(data, 4) == "msg ") chatPackets.fetch_add(1, std::memory_order_relaxed);
    }
    void onError(unsigned int, int, const char*, int) override {}
    void onDnsLookup(const char*, int, int) override {}
    void onRiskInfoRequired(kocore::risk_params*) override {}
    std::string onApnInfo() override { return "empty"; }
};

// Waits for the logged-in state.
class ReceiveLoginWaiter final : public kocore::ILoginCallback {
public:
    void notify(kocore::_LoginState_T state, unsigned int err, const kocore::_LoginResult_T*) override {
        std::lock_guard lock(m_mutex);
        if (state == kocore::LS_LOGGEDIN && err == 200) {
            m_loggedIn = true;
            m_changed.notify_all();
        }
    }
    bool wait() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_loggedIn; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_loggedIn = false;
};

// A core session logged in to the loopback server, protocol buffers on.
struct LoggedInCore {
    ko::imserver::ImServer server{kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())};
    std::shared_ptr<ko::imserver::LoginResponders> responders;
    ReceiveCountingEvents events;
    ReceiveLoginWaiter login;
    kocore::KoCoreEnv env;
    kocore::KoCoreSession* session = nullptr;
    bool ok = false;

    LoggedInCore() {
        ko::imserver::AccountBook book;
        book.add({"alice", "secret", "10001", 200, 200, ""});
        responders = ko::imserver::LoginResponders::install(server, book);
        server.setFallbackResponder(ko::imserver::requestAcknowledger());
        const int port = server.start();
        if (port == 0) return;
        const std::string config = R"({"host": {"host_port": [")" + std::to_string(port) +
                                   R"("], "host_name_static": ["127.0.0.1"]}, "debug": {"enablepb": 1}})";
        session = env.createSession(config.c_str());
        if (!session || !session->initSession()) return;
        session->set_notify_callback(&events);
        kocore::_LoginInfo_T info;
        info.account = "alice";
        info.password = "secret";
        ok = session->login(&info, &login) && login.wait();
    }
    ~LoggedInCore() {
        if (session) {
            session->set_notify_callback(nullptr);
            session->set_state_callback(nullptr);
            env.destroySession(session);
        }
        server.stop();
    }
};

std::unique_ptr<LoggedInCore> logIn(benchmark::State& state) {
    if (!kReceiveDeploymentChosen || !ko::Deployment::instance().find("test_imserver")) {
        state.SkipWithError("the deployment file holds no loopback server keys");
        return nullptr;
    }
    auto core = std::make_unique<LoggedInCore>();
    if (core->ok) return core;
    state.SkipWithError("the core did not log in to the loopback server");
    return nullptr;
}

void BM_ReceivePathToSessionCallback(benchmark::State& state) {
    const std::unique_ptr<LoggedInCore> core = logIn(state);
    if (!core) return;
    const std::string bytes = kobench::chatNoticeBytes(1714471234567000123);
    kocore::KoServerManager* manager = kocore::IMNetManager::GetKoServer();
    const long long before = core->events.chatPackets.load();
    long long logid = 1;
    for (auto _ : state) manager->socketStreamRecvData(bytes.data(), bytes.size(), 1, ++logid);
    if (core->events.chatPackets.load() - before != static_cast<long long>(state.iterations()))
        state.SkipWithError("not every notice reached the event callback");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceivePathToSessionCallback)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ReceivePathConverterAlone(benchmark::State& state) {
    kobench::convertChatNotices(state);
}
BENCHMARK(BM_ReceivePathConverterAlone)->Repetitions(3)->ReportAggregatesOnly(true);

// The one text parse the path keeps, on the converted notice, for scale.
void BM_ReceivePathParseAlone(benchmark::State& state) {
    const std::string bytes = kobench::chatNoticeBytes(1714471234567000123);
    std::string text;
    if (!kocore::ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()), text)) {
        state.SkipWithError("the notice did not convert");
        return;
    }
    for (auto _ : state) {
        auto parsed = kocore::BaseResponse::parserResponse(text.data(), static_cast<int>(text.size()), 1);
        benchmark::DoNotOptimize(parsed.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceivePathParseAlone)->Repetitions(3)->ReportAggregatesOnly(true);

// A debug line whose level is off, with a time string among its arguments (as
// the link's receive lines carry), beside the same line without it: building
// the argument must not be paid while nobody reads the line.
void BM_ReceiveLogLineOffWithTimeString(benchmark::State& state) {
    kocore::kocoreChangeLogLevel(16);  // while disabled, so its own line goes nowhere
    kocore::EnableKoCoreLog(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(kocore::PrintLogD("\n[%s] receive %d", kocore::GetNowTime1().c_str(), 1));
    kocore::EnableKoCoreLog(0);
}
BENCHMARK(BM_ReceiveLogLineOffWithTimeString);

void BM_ReceiveLogLineOffPlain(benchmark::State& state) {
    kocore::kocoreChangeLogLevel(16);  // while disabled, so its own line goes nowhere
    kocore::EnableKoCoreLog(1);
    for (auto _ : state) benchmark::DoNotOptimize(kocore::PrintLogD("\nreceive %d", 1));
    kocore::EnableKoCoreLog(0);
}
BENCHMARK(BM_ReceiveLogLineOffPlain);

}  // namespace
