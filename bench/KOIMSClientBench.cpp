// The IM client's costs, each beside a bare baseline of the same run:
// - a send with its pending completion, the acknowledgement's match and the
//   completion on "dataQueue" (target: at most 10 us a request), against a
//   bare map insert, look-up and call;
// - getTimestampMs (target: at most 100 ns), against one CLOCK_BOOTTIME read;
// - a request's round trip through the real core and the loopback IM server
//   (targets: p50 under 1 ms; at least 5,000 requests/s with many in flight);
// - 10,000 requests in flight: their time-outs wait on the clock's one timer
//   thread, so the process gains no thread per request ("threads_added").
//
// The loopback run reads the tests' deployment file, whose server halves the
// loopback server uses; a ZANTOKO_DEPLOYMENT_FILE already set is kept.
#include "BenchTally.h"
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSCore.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Session/LoginInfo.h"
#include "ImServer.h"
#include "LoginResponders.h"
#include "MessageStore.h"
#include "RequestAcknowledger.h"
#include "RsaHandshakeServer.h"
#include "platform/Deployment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const bool kClientBenchDeploymentChosen = setenv(ko::Deployment::kFileEnv, KO_BENCH_DEPLOYMENT_FILE, 0) == 0;

constexpr int kClientBenchBatch = 1000;

// A core session that takes every post and calls nothing back.
class ClientBenchSession final : public kocore::IKoCoreSession {
public:
    bool initSession() override { return true; }
    bool deinitSession() override { return true; }
    void set_state_callback(kocore::ILoginCallback*) override {}
    void set_notify_callback(kocore::IEvtCallback*) override {}
    uint32_t seq() override { return ++m_seq; }
    long long next_logid() override { return 0; }
    int clearIpCache() override { return 0; }
    int relocate_ip(const char*) override { return 0; }
    bool login(const kocore::_LoginInfo_T*, kocore::ILoginCallback*) override { return true; }
    bool logout() override { return true; }
    bool cancelLogin() override { return true; }
    bool goOffline() override { return true; }
    bool postMessage(const kocore::_DirectMessage_T*, long long) override { return true; }
    bool postMessageWithType(const kocore::_DirectMessage_T*, kocore::_MessageDestinationType,
                             long long) override {
        return true;
    }
    bool postBatchMessage(const char*, int, long long) override { return true; }
    bool loginToPublicAccount(const char*, int, long long) override { return true; }
    bool login2X(const char*, int) override { return true; }
    void networkChanged(kocore::_NetworkChange_T) override {}
    void sendKeepAlive() override {}
    void quickTestAlive(int) override {}
    void dnsLookup(const char*, int, int) override {}
    void setIpV6Enable(bool) override {}
    void dumpSelf() override {}
    void forcesendfail() override {}
    int encryptData(const char*, int, kocore::_MessageDestinationType, char*, int, int) override { return 0; }
    int decryptData(const char*, int, kocore::_MessageDestinationType, char*, int, int) override { return 0; }
    const char* get_connection_stat() override { return nullptr; }
    const char* get_LastSuccessConnectInfo() override { return nullptr; }
    const char* get_ips_stat() override { return nullptr; }
    bool set_retrylogin_interval(const char*, unsigned int) override { return true; }

private:
    std::atomic<uint32_t> m_seq{0};
};

class ClientBenchCore final : public ko::IKOIMSCore {
public:
    void initEnv() override {}
    void enableLog(int) override {}
    void changeLogLevel(int) override {}
    void setLogCallback(kocore::ILogCallback*) override {}
    kocore::IKoCoreSession* createSession(const std::string&) override { return &session; }
    void destroySession(kocore::IKoCoreSession*) override {}
    void deinitEnv() override {}
    void setNetDetectCallback(kocore::IKoCoreNetDetectCallback*) override {}
    void netDetect(const std::string&) override {}
    ClientBenchSession session;
};

using ClientBenchTally = kobench::Tally;

std::shared_ptr<ko::KOIMSPacket> clientBenchPacket(std::uint32_t seq) {
    auto packet = std::make_shared<ko::KOIMSPacket>();
    packet->addCmdLine("echo", seq, false, 65537);
    packet->addHeader("method", "ping");
    return packet;
}

std::string clientBenchAck(std::uint32_t seq) {
    return "echo 1.1 A " + std::to_string(seq) + "\r\nmethod:ping\r\ncode:200\r\n\r\n";
}

int clientBenchThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// Argument 1: every sent and received packet logged at information level, as
// the application runs by default; 0: the log at warnings only, so the figure
// is the client's own bookkeeping.
void BM_KOIMSClientSendAckMatch(benchmark::State& state) {
    const std::int64_t level = ko::LogHelper::currentLogLevel();
    ko::LogHelper::setOutputLevel(state.range(0) != 0 ? ko::LogHelper::kInfo : ko::LogHelper::kWarning);
    ko::KOIMSClient::Parts parts;
    parts.core = std::make_shared<ClientBenchCore>();
    const auto client = ko::KOIMSClient::create(std::move(parts));
    client->setConfig("{}");
    client->setServerConnected(true);
    ClientBenchTally done;
    std::uint32_t seq = 0;
    std::vector<std::string> acks;
    for (auto _ : state) {
        acks.clear();
        for (int i = 0; i < kClientBenchBatch; ++i) {
            const std::uint32_t number = ++seq;
            client->sendPacket(clientBenchPacket(number), [&done](const std::shared_ptr<ko::KOIMSPacket>&,
                                                                  const ko::Error&) { done.add(); });
            acks.push_back(clientBenchAck(number));
        }
        for (auto& ack : acks) client->handleDataArrivedWithData(std::move(ack));
        if (!done.waitFor(kClientBenchBatch)) {
            state.SkipWithError("acknowledgements went missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kClientBenchBatch);
    client->shutdown();
    ko::LogHelper::setOutputLevel(level);
}
BENCHMARK(BM_KOIMSClientSendAckMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bare bookkeeping: a map keyed by sequence number, a completion stored,
// found and called.
void BM_KOIMSClientSendAckMatchBaseline(benchmark::State& state) {
    std::unordered_map<std::uint32_t, std::function<void()>> pending;
    std::uint32_t seq = 0;
    long long calls = 0;
    for (auto _ : state) {
        for (int i = 0; i < kClientBenchBatch; ++i) pending.emplace(++seq, [&calls] { ++calls; });
        for (std::uint32_t s = seq - kClientBenchBatch + 1; s <= seq; ++s) {
            auto node = pending.extract(s);
            node.mapped()();
        }
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * kClientBenchBatch);
}
BENCHMARK(BM_KOIMSClientSendAckMatchBaseline)->Unit(benchmark::kMicrosecond);

void BM_KOIMSClientTimestampMs(benchmark::State& state) {
    ko::KoServerClock clock;
    clock.setServerTime(1'700'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(clock.getTimestampMs());
}
BENCHMARK(BM_KOIMSClientTimestampMs);

void BM_KOIMSClientTimestampMsBaseline(benchmark::State& state) {
    for (auto _ : state) {
        timespec now{};
        clock_gettime(CLOCK_BOOTTIME, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_KOIMSClientTimestampMsBaseline);

void BM_KOIMSClientTenThousandInFlight(benchmark::State& state) {
    ko::KOIMSClient::Parts parts;
    parts.core = std::make_shared<ClientBenchCore>();
    const auto client = ko::KOIMSClient::create(std::move(parts));
    client->setConfig("{}");
    client->setServerConnected(true);
    std::uint32_t seq = 0;
    int added = 0;
    for (auto _ : state) {
        const int before = clientBenchThreadCount();
        for (int i = 0; i < 10000; ++i) client->sendPacket(clientBenchPacket(++seq), [](auto&&, auto&&) {});
        added = std::max(added, clientBenchThreadCount() - before);
        state.PauseTiming();
        client->cleanSendCache();
        state.ResumeTiming();
    }
    state.counters["threads_added"] = added;
    state.SetItemsProcessed(state.iterations() * 10000);
    client->shutdown();
}
BENCHMARK(BM_KOIMSClientTenThousandInFlight)->Unit(benchmark::kMillisecond)->Iterations(5);

// The real core logged in to the loopback server; `ok` false when it failed.
struct ClientBenchLoopback {
    ko::imserver::ImServer server{kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())};
    std::shared_ptr<ko::imserver::LoginResponders> responders;
    std::shared_ptr<ko::KOIMSClient> client;
    bool ok = false;
    int loginCode = 0;

    ClientBenchLoopback() {
        ko::imserver::AccountBook book;
        book.add({"alice", "secret", "10001", 200, 200, ""});
        responders = ko::imserver::LoginResponders::install(server, book);
        server.setFallbackResponder(ko::imserver::requestAcknowledger());
        const int port = server.start();
        if (port == 0) return;
        client = ko::KOIMSClient::create();
        client->setConfig(R"({"host": {"host_port": [")" + std::to_string(port) +
                          R"("], "host_name_static": ["127.0.0.1"]}})");
        ko::LoginInfo form;
        form.accountId = "alice";
        form.loginPassword = "secret";
        form.loginToken = "token";
        ClientBenchTally answered;
        std::atomic<int> code{0};
        client->connectWithLoginInfo(form,
                                     [&](std::shared_ptr<const ko::KoIMSLoginInfo>, const ko::Error& e) {
                                         code = e.code;
                                         answered.add();
                                     });
        ok = answered.waitFor(1) && code == 200;
        loginCode = code;
    }
};

// The process's one logged-in client, made on first use and kept to the end:
// the core's environment is process-wide and, once shut down, does not log in
// again in the same process (the application shuts it down once, at exit).
ClientBenchLoopback* openClientBenchLoopback(benchmark::State& state) {
    if (!kClientBenchDeploymentChosen || !ko::Deployment::instance().find("test_imserver")) {
        state.SkipWithError("the deployment file holds no loopback server keys");
        return nullptr;
    }
    static ClientBenchLoopback* const loopback = new ClientBenchLoopback();
    if (loopback->ok) return loopback;
    state.SkipWithError(("the client did not log in: " + std::to_string(loopback->loginCode)).c_str());
    return nullptr;
}

// The median and 99th percentile of the timed round trips, as counters.
void clientBenchLatencyCounters(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_KOIMSClientLoopbackRoundTrip(benchmark::State& state) {
    auto* const loopback = openClientBenchLoopback(state);
    if (!loopback) return;
    std::vector<double> micros;
    for (auto _ : state) {
        ClientBenchTally done;
        const auto started = std::chrono::steady_clock::now();
        loopback->client->sendPacket(
            clientBenchPacket(loopback->client->getNextSeq()),
            [&done](const std::shared_ptr<ko::KOIMSPacket>&, const ko::Error&) { done.add(); });
        if (!done.waitFor(1)) {
            state.SkipWithError("no acknowledgement");
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
    }
    clientBenchLatencyCounters(state, micros);
}
BENCHMARK(BM_KOIMSClientLoopbackRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KOIMSClientLoopbackThroughput(benchmark::State& state) {
    auto* const loopback = openClientBenchLoopback(state);
    if (!loopback) return;
    ClientBenchTally done;
    for (auto _ : state) {
        for (int i = 0; i < kClientBenchBatch; ++i)
            loopback->client->sendPacket(
                clientBenchPacket(loopback->client->getNextSeq()),
                [&done](const std::shared_ptr<ko::KOIMSPacket>&, const ko::Error&) { done.add(); });
        if (!done.waitFor(kClientBenchBatch)) {
            state.SkipWithError("acknowledgements went missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kClientBenchBatch);
}
BENCHMARK(BM_KOIMSClientLoopbackThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// Chat messages of another user to this client through the loopback server's
// message store: each is pushed as "msg_notify", read by the message module
// and acknowledged; timed from the push to the store seeing the "msg_ack".
// Targets: p50 under 5 ms, 1,000 messages a second or more.
ko::imserver::MessageStore* clientBenchMessageStore(ClientBenchLoopback& loopback) {
    static const std::shared_ptr<ko::imserver::MessageStore> store = [&loopback] {
        auto made = std::make_shared<ko::imserver::MessageStore>();
        ko::imserver::MessageStore::install(loopback.server, made);
        loopback.client->setCurrentUserID(10001);
        return made;
    }();
    return store.get();
}

void clientBenchPushMessage(ClientBenchLoopback& loopback, ko::imserver::MessageStore& store, long long n) {
    const std::string body = "<msg><txt c=\"bench " + std::to_string(n) + "\"/></msg>";
    const auto served = store.serve(
        "10002",
        "msg 1.0 R 1\r\nmethod:msg_request\r\ntype:1\r\nuid:10002\r\nfrom:10002\r\nto:10001\r\ntime:" +
            std::to_string(1700000000000LL + n) + "\r\ncontent-length:" + std::to_string(body.size()) +
            "\r\n\r\n" + body);
    for (const auto& push : served.pushes) loopback.server.sendToUser(push.uid, push.packet);
}

bool clientBenchWaitForAcks(const ko::imserver::MessageStore& store, std::size_t count) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (store.ackCount() < count)
        if (std::chrono::steady_clock::now() > limit) return false;
    return true;
}

void BM_KOIMSClientReceiveAndAcknowledge(benchmark::State& state) {
    auto* const loopback = openClientBenchLoopback(state);
    if (!loopback) return;
    auto* const store = clientBenchMessageStore(*loopback);
    std::vector<double> micros;
    long long n = 0;
    for (auto _ : state) {
        const std::size_t before = store->ackCount();
        const auto started = std::chrono::steady_clock::now();
        clientBenchPushMessage(*loopback, *store, ++n);
        if (!clientBenchWaitForAcks(*store, before + 1)) {
            state.SkipWithError("no msg_ack");
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
    }
    clientBenchLatencyCounters(state, micros);
}
BENCHMARK(BM_KOIMSClientReceiveAndAcknowledge)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KOIMSClientReceiveAndAcknowledgeThroughput(benchmark::State& state) {
    auto* const loopback = openClientBenchLoopback(state);
    if (!loopback) return;
    auto* const store = clientBenchMessageStore(*loopback);
    long long n = 1'000'000;
    for (auto _ : state) {
        const std::size_t before = store->ackCount();
        for (int i = 0; i < kClientBenchBatch; ++i) clientBenchPushMessage(*loopback, *store, ++n);
        if (!clientBenchWaitForAcks(*store, before + kClientBenchBatch)) {
            state.SkipWithError("acknowledgements went missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kClientBenchBatch);
}
BENCHMARK(BM_KOIMSClientReceiveAndAcknowledgeThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
