// Loopback throughput of 300-byte text packets through the socket link and
// the loopback IM server, each way: client to server (the server counts what
// it opened) and server to client (one request makes the server send a burst,
// the link counts what it delivered). Target: 20,000 packets/s or better each
// way (items_per_second).
//
// The link trusts the key set of the deployment file it reads, so this file
// points the process at the tests' deployment file, whose server halves the
// loopback server uses; a ZANTOKO_DEPLOYMENT_FILE already set is kept.
#include "BenchTally.h"
#include "IMNetManager/KoSocket.h"
#include "IMNetManager/KoSocketDelegate.h"
#include "ImServer.h"
#include "ImServerConnection.h"
#include "RsaHandshakeServer.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

const bool kDeploymentChosen = setenv(ko::Deployment::kFileEnv, KO_BENCH_DEPLOYMENT_FILE, 0) == 0;

constexpr int kBurst = 1000;
constexpr std::size_t kPacketSize = 300;

std::string packet(const std::string& word) {
    std::string text = word + " 1.0 R 1\r\n\r\n";
    text.resize(kPacketSize, 'p');
    return text;
}

using kobench::Tally;

class CountingDelegate final : public kocore::KoSocketDelegate {
public:
    Tally connected, received;
    void socketStreamWillConnect(kocore::KoSocket*, int) override {}
    void socketStreamDidConnect(kocore::KoSocket*, int, int) override { connected.add(); }
    void socketStreamDidDisconnect(kocore::KoSocket*, int) override {}
    void socketStreamRecvData(const char*, std::size_t, int, long long) override { received.add(); }
    void socketHeartbeatTimeOut() override {}
    void socketReceiveNotifycation(int) override {}
};

// A connected link and its server; nullopt-like `ok` false when either failed.
struct Loopback {
    ko::imserver::ImServer server{kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())};
    CountingDelegate delegate;
    Tally opened;
    std::shared_ptr<kocore::KoSocket> link = std::make_shared<kocore::KoSocket>();
    bool ok = false;

    Loopback() {
        const int port = server.start();
        server.setResponder("up", [this](ko::imserver::ImServerConnection&,
                                         const ko::imserver::ReceivedFrame&) { opened.add(); });
        server.setResponder("burst",
                            [](ko::imserver::ImServerConnection& c, const ko::imserver::ReceivedFrame&) {
                                const std::string down = packet("down");
                                for (int i = 0; i < kBurst; ++i) c.sendPacket(down);
                            });
        ok = port != 0 &&
             kocore::KoCoreConfig::instance()->load(R"({"host": {"host_port": [")" + std::to_string(port) +
                                                    R"("], "host_name_static": ["127.0.0.1"]}})");
        // The server of an earlier run is gone: neither its address nor its session is kept.
        kocore::DataCenter::instance()->setCacheHostName("");
        kocore::DataCenter::extension().update(
            [](kocore::LoginAckExtension& ext) { return ext.setSessionId(""); });
        link->commonInit();
        link->addDelegate(&delegate);
        ok = ok && link->connect() && delegate.connected.waitFor(1) && link->isConnected();
    }
    ~Loopback() {
        link->commonDeinit();
        server.stop();
    }

    bool send(const std::string& text) {
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return link->writeCompressionData(bytes, 0, 30, 201, kocore::MDT_IM_SERVER, 0) != 0;
    }
};

// A connected loopback; null, with the reason given to the benchmark, when
// none could be set up.
std::unique_ptr<Loopback> openLoopback(benchmark::State& state) {
    if (!kDeploymentChosen || !ko::Deployment::instance().find("test_imserver")) {
        state.SkipWithError("the deployment file holds no loopback server keys");
        return nullptr;
    }
    auto loopback = std::make_unique<Loopback>();
    if (loopback->ok) return loopback;
    state.SkipWithError("the link did not connect");
    return nullptr;
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.SetBytesProcessed(state.iterations() * kBurst * static_cast<int64_t>(kPacketSize));
}

void BM_LoopbackClientToServer(benchmark::State& state) {
    const std::unique_ptr<Loopback> loopback = openLoopback(state);
    if (!loopback) return;
    const std::string up = packet("up");
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) loopback->send(up);
        if (!loopback->opened.waitFor(kBurst)) {
            state.SkipWithError("packets went missing");
            break;
        }
        state.PauseTiming();
        loopback->server.frames.clear();  // the server records every frame
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(BM_LoopbackClientToServer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoopbackServerToClient(benchmark::State& state) {
    const std::unique_ptr<Loopback> loopback = openLoopback(state);
    if (!loopback) return;
    const std::string burst = packet("burst");
    for (auto _ : state) {
        loopback->send(burst);
        if (!loopback->delegate.received.waitFor(kBurst)) {
            state.SkipWithError("packets went missing");
            break;
        }
        state.PauseTiming();
        loopback->server.frames.clear();
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(BM_LoopbackServerToClient)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
