// The socket link against plain sockets on the same loopback, in the same run:
// - 300-byte request/response: BM_BareEcho (blocking client and echo thread)
//   beside BM_LinkRequestResponse (the link to a minimal responder that
//   echoes each packet, encrypted as a server sends it). Target: the link's
//   round trips per second at least half the bare echo's.
// - 1 MiB frames: BM_BareStream (eight 1 MiB blocks read 64 KiB at a time)
//   beside BM_LinkMegabyteFrames (eight 1 MiB frames from the responder,
//   delivered to the delegate). Target: at least half the bare bytes per
//   second. BM_LinkFirstMegabyteFrame and BM_LinkTenthMegabyteFrame time one
//   frame on a fresh link and the tenth frame of a link: the first must be no
//   slower than the tenth.
// - BM_LinkConnectHandshakeLogin: connect, the four handshake frames and a
//   300-byte login request answered by the responder, on a link whose client
//   key had time to be made. Target: median below 8 ms.
//   BM_LinkFreshConnectHandshakeLogin adds the link's own set-up (a new link
//   per login, its key not made yet).
// bench/link-ratios.sh runs them and prints the ratios.
//
// The responder plays the server's half itself (LinkBenchPeer.h): its
// per-connection key is made once, so the figures are the client's.
#include "IMNetManager/KoSocket.h"
#include "IMNetManager/KoSocketDelegate.h"
#include "LinkBenchPeer.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

const bool kLinkBenchDeploymentChosen = setenv(ko::Deployment::kFileEnv, KO_BENCH_DEPLOYMENT_FILE, 0) == 0;

constexpr std::size_t kRequestSize = 300;
constexpr int kFramesPerRound = 8;

std::string linkBenchPacket(const std::string& word) {
    std::string text = word + " 1.0 R 1\r\n\r\n";
    text.resize(kRequestSize, 'q');
    return text;
}

// Counts events and lets one thread wait for a total.
class Arrivals {
public:
    void add(std::size_t bytes = 0) {
        bool reached = false;
        {
            std::lock_guard lock(m_mutex);
            m_bytes += bytes;
            reached = ++m_count >= m_target;
        }
        if (reached) m_changed.notify_all();  // the waiter wakes to a free lock
    }
    bool waitFor(long long more) {
        std::unique_lock lock(m_mutex);
        m_target += more;
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_count >= m_target; });
    }
    long long bytes() {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long long m_count = 0;
    long long m_target = 0;
    long long m_bytes = 0;
};

class LinkBenchDelegate final : public kocore::KoSocketDelegate {
public:
    Arrivals connected, disconnected, received;
    void socketStreamWillConnect(kocore::KoSocket*, int) override {}
    void socketStreamDidConnect(kocore::KoSocket*, int, int) override { connected.add(); }
    void socketStreamDidDisconnect(kocore::KoSocket*, int) override { disconnected.add(); }
    void socketStreamRecvData(const char*, std::size_t length, int, long long) override {
        received.add(length);
    }
    void socketHeartbeatTimeOut() override {}
    void socketReceiveNotifycation(int) override {}
};

kobench::LinkResponder& responder() {
    static kobench::LinkResponder instance(
        kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance()));
    return instance;
}

bool pointConfigAtResponder() {
    const int port = responder().port;
    if (port == 0) return false;
    // No session of an earlier run is offered: every connect is a full handshake.
    kocore::DataCenter::instance()->setCacheHostName("");
    kocore::DataCenter::extension().update(
        [](kocore::LoginAckExtension& ext) { return ext.setSessionId(""); });
    return kocore::KoCoreConfig::instance()->load(R"({"host": {"host_port": [")" + std::to_string(port) +
                                                  R"("], "host_name_static": ["127.0.0.1"]}})");
}

bool linkBenchReady(benchmark::State& state) {
    if (!kLinkBenchDeploymentChosen || !ko::Deployment::instance().find("test_imserver")) {
        state.SkipWithError("the deployment file holds no loopback server keys");
        return false;
    }
    if (!pointConfigAtResponder()) {
        state.SkipWithError("the responder did not start");
        return false;
    }
    return true;
}

// One initialised link with its delegate.
struct BenchLink {
    LinkBenchDelegate delegate;
    std::shared_ptr<kocore::KoSocket> link = std::make_shared<kocore::KoSocket>();

    BenchLink() {
        link->commonInit();
        link->addDelegate(&delegate);
    }
    ~BenchLink() { link->commonDeinit(); }

    bool connect() { return link->connect() && delegate.connected.waitFor(1) && link->isConnected(); }
    bool send(const std::string& text) {
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return link->writeCompressionData(bytes, 0, 30, 201, kocore::MDT_IM_SERVER, 0) != 0;
    }
    bool roundTrip(const std::string& text) { return send(text) && delegate.received.waitFor(1); }
    bool megabyteFrames(int count) {
        return send("stream " + std::to_string(count)) && delegate.received.waitFor(count);
    }
    // Closes the connection and waits until the link is down.
    bool disconnect() {
        link->disconnect();
        for (int i = 0; i < 5000 && !link->isDisconnected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return link->isDisconnected();
    }
};

std::unique_ptr<BenchLink> connectedLink(benchmark::State& state) {
    if (!linkBenchReady(state)) return nullptr;
    auto link = std::make_unique<BenchLink>();
    if (link->connect()) return link;
    state.SkipWithError("the link did not connect");
    return nullptr;
}

// ---- request/response ----

void BM_BareEcho(benchmark::State& state) {
    kobench::BareEcho echo(kRequestSize);
    const int fd = kobench::connectLoopback(echo.port);
    if (fd < 0) {
        state.SkipWithError("no echo server");
        return;
    }
    std::string request = linkBenchPacket("echo");
    std::string answer(kRequestSize, '\0');
    for (auto _ : state) {
        if (!kobench::sendAll(fd, request.data(), request.size()) ||
            !kobench::recvAll(fd, answer.data(), answer.size())) {
            state.SkipWithError("the echo failed");
            break;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareEcho)->UseRealTime();

void BM_LinkRequestResponse(benchmark::State& state) {
    const std::unique_ptr<BenchLink> link = connectedLink(state);
    if (!link) return;
    const std::string request = linkBenchPacket("echo");
    for (auto _ : state) {
        if (!link->roundTrip(request)) {
            state.SkipWithError("an answer went missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinkRequestResponse)->UseRealTime();

// ---- 1 MiB frames ----

void BM_BareStream(benchmark::State& state) {
    kobench::BareStream stream;
    const int fd = kobench::connectLoopback(stream.port);
    if (fd < 0) {
        state.SkipWithError("no stream server");
        return;
    }
    std::vector<char> buffer(64 * 1024);
    const uint32_t round = kFramesPerRound * kobench::kMegabyte;
    for (auto _ : state) {
        if (!kobench::sendAll(fd, &round, sizeof round)) break;
        for (uint32_t left = round; left > 0;) {
            const ssize_t n = ::recv(fd, buffer.data(), std::min<std::size_t>(buffer.size(), left), 0);
            if (n <= 0) {
                state.SkipWithError("the stream failed");
                ::close(fd);
                return;
            }
            left -= static_cast<uint32_t>(n);
        }
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(round));
}
BENCHMARK(BM_BareStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinkMegabyteFrames(benchmark::State& state) {
    const std::unique_ptr<BenchLink> link = connectedLink(state);
    if (!link) return;
    for (auto _ : state) {
        if (!link->megabyteFrames(kFramesPerRound)) {
            state.SkipWithError("frames went missing");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFramesPerRound * static_cast<int64_t>(kobench::kMegabyte));
}
BENCHMARK(BM_LinkMegabyteFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same for plain sockets: 1 MiB after `before` MiB on a fresh connection,
// so the figures show what a fresh TCP connection costs by itself.
bool bareMegabytes(int fd, uint32_t count, std::vector<char>& buffer) {
    const uint32_t bytes = count * static_cast<uint32_t>(kobench::kMegabyte);
    if (!kobench::sendAll(fd, &bytes, sizeof bytes)) return false;
    for (uint32_t left = bytes; left > 0;) {
        const ssize_t n = ::recv(fd, buffer.data(), std::min<std::size_t>(buffer.size(), left), 0);
        if (n <= 0) return false;
        left -= static_cast<uint32_t>(n);
    }
    return true;
}

void bareMegabyteAfter(benchmark::State& state, uint32_t before) {
    kobench::BareStream stream;
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = kobench::connectLoopback(stream.port);
        const bool ready = fd >= 0 && (before == 0 || bareMegabytes(fd, before, buffer));
        state.ResumeTiming();
        const bool ok = ready && bareMegabytes(fd, 1, buffer);
        state.PauseTiming();
        if (fd >= 0) ::close(fd);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the stream failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kobench::kMegabyte));
}

void BM_BareFirstMegabyte(benchmark::State& state) {
    bareMegabyteAfter(state, 0);
}
BENCHMARK(BM_BareFirstMegabyte)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(30);

void BM_BareTenthMegabyte(benchmark::State& state) {
    bareMegabyteAfter(state, 9);
}
BENCHMARK(BM_BareTenthMegabyte)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(30);

// One 1 MiB frame after `before` others on a fresh link; the set-up is not timed.
void megabyteFrameAfter(benchmark::State& state, int before) {
    if (!linkBenchReady(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        auto link = std::make_unique<BenchLink>();
        const bool ready = link->connect() && (before == 0 || link->megabyteFrames(before));
        state.ResumeTiming();
        if (!ready || !link->megabyteFrames(1)) {
            state.SkipWithError("the link or a frame failed");
            break;
        }
        state.PauseTiming();
        link.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kobench::kMegabyte));
}

void BM_LinkFirstMegabyteFrame(benchmark::State& state) {
    megabyteFrameAfter(state, 0);
}
BENCHMARK(BM_LinkFirstMegabyteFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(30);

void BM_LinkTenthMegabyteFrame(benchmark::State& state) {
    megabyteFrameAfter(state, 9);
}
BENCHMARK(BM_LinkTenthMegabyteFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(30);

// ---- connect, handshake and login ----

// How long the untimed part waits for the link's next client key.
constexpr auto kKeyTime = std::chrono::milliseconds(60);

void BM_LinkConnectHandshakeLogin(benchmark::State& state) {
    if (!linkBenchReady(state)) return;
    BenchLink link;
    const std::string login = linkBenchPacket("login");
    std::this_thread::sleep_for(kKeyTime);
    for (auto _ : state) {
        if (!link.connect() || !link.roundTrip(login)) {
            state.SkipWithError("the login failed");
            break;
        }
        state.PauseTiming();
        const bool down = link.disconnect();
        std::this_thread::sleep_for(kKeyTime);
        state.ResumeTiming();
        if (!down) {
            state.SkipWithError("the link did not close");
            break;
        }
    }
}
BENCHMARK(BM_LinkConnectHandshakeLogin)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_LinkFreshConnectHandshakeLogin(benchmark::State& state) {
    if (!linkBenchReady(state)) return;
    const std::string login = linkBenchPacket("login");
    for (auto _ : state) {
        auto link = std::make_unique<BenchLink>();
        if (!link->connect() || !link->roundTrip(login)) {
            state.SkipWithError("the login failed");
            break;
        }
        state.PauseTiming();
        link.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LinkFreshConnectHandshakeLogin)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
