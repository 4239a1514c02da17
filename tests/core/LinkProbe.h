// LinkProbe: a real socket link pointed at loopback IM server ports, with its
// reports recorded as text, for end-to-end tests of the server's answers.
#pragma once

#include "IMNetManager/KoSocket.h"
#include "IMNetManager/KoSocketDelegate.h"
#include "records/DataCenter.h"
#include "support/RecordingCallbacks.h"
#include "transport/KoCoreConfig.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kotest {

// Reports as text: "connected:<code>:<fast>", "closed:<code>",
// "data:<isPb>:<logId>:<packet>", "timeout", "note:<code>".
class LinkProbeEvents final : public kocore::KoSocketDelegate {
public:
    RecordLog<std::string> events;

    void socketStreamWillConnect(kocore::KoSocket*, int) override {}
    void socketStreamDidConnect(kocore::KoSocket*, int code, int fast) override {
        events.add("connected:" + std::to_string(code) + ":" + std::to_string(fast));
    }
    void socketStreamDidDisconnect(kocore::KoSocket*, int code) override {
        events.add("closed:" + std::to_string(code));
    }
    void socketStreamRecvData(const char* data, std::size_t length, int isPb, long long logId) override {
        events.add("data:" + std::to_string(isPb) + ":" + std::to_string(logId) + ":" +
                   std::string(data, length));
    }
    void socketHeartbeatTimeOut() override { events.add("timeout"); }
    void socketReceiveNotifycation(int code) override { events.add("note:" + std::to_string(code)); }
};

// How long one second lasts for the racer's time limits and for the
// heartbeat's: shortened for scripts that make the race fail or the echo late.
struct LinkProbeSeconds {
    std::chrono::milliseconds race{1000};
    std::chrono::milliseconds heartbeat{1000};
};

// Owns one link; the test thread drives it.
class LinkProbe {
public:
    using Seconds = LinkProbeSeconds;

    // Points the core's configuration at 127.0.0.1 with `ports` (raced in
    // order) and starts a fresh link.
    explicit LinkProbe(const std::vector<int>& ports, Seconds seconds = {})
        : LinkProbe(configFor(ports), seconds) {}
    // The same with a whole core configuration text.
    explicit LinkProbe(const std::string& coreConfig, Seconds seconds = {}) {
        m_configured = kocore::KoCoreConfig::instance()->load(coreConfig);
        kocore::DataCenter::extension().update(
            [](kocore::LoginAckExtension& ext) { return ext.setSessionId(""); });
        kocore::DataCenter::instance()->setCacheHostName("");  // an earlier server is gone
        link->setRaceSecondLength(seconds.race);
        link->setSecondLength(seconds.heartbeat);
        link->commonInit();
        link->addDelegate(&probe);
    }
    ~LinkProbe() { link->commonDeinit(); }
    LinkProbe(const LinkProbe&) = delete;
    LinkProbe& operator=(const LinkProbe&) = delete;

    bool configured() const { return m_configured; }

    // Connects and returns the outcome: "connected:…", "closed:…" or "nothing".
    std::string connectAndWait() {
        const std::size_t before = probe.events.count();
        if (!link->connect()) return "nothing";
        for (std::size_t n = before + 1;; ++n) {
            const auto e = probe.events.waitFor(n);
            if (!e) return "nothing";
            if (e->rfind("connected:", 0) == 0 || e->rfind("closed:", 0) == 0) return *e;
        }
    }

    bool send(const std::string& packet, long long logId = 0, int isPb = 0) {
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
        return link->writeCompressionData(bytes, 0, 30, 201, kocore::MDT_IM_SERVER, isPb, logId) != 0;
    }

    // The next data report after the `n`-th report seen so far, as
    // (log id, packet); moves the cursor past it.
    std::optional<std::pair<long long, std::string>> nextData() {
        for (;;) {
            const auto e = probe.events.waitFor(m_cursor + 1);
            if (!e) return std::nullopt;
            ++m_cursor;
            if (e->rfind("data:0:", 0) != 0) continue;
            const std::size_t colon = e->find(':', 7);
            return std::make_pair(std::stoll(e->substr(7, colon - 7)), e->substr(colon + 1));
        }
    }

    LinkProbeEvents probe;
    std::shared_ptr<kocore::KoSocket> link = std::make_shared<kocore::KoSocket>();

private:
    static std::string configFor(const std::vector<int>& ports) {
        std::string list;
        for (int port : ports) list += (list.empty() ? "\"" : ", \"") + std::to_string(port) + "\"";
        return R"({"host": {"host_port": [)" + list + R"(], "host_name_static": ["127.0.0.1"]}})";
    }

    bool m_configured = false;
    std::size_t m_cursor = 0;
};

}  // namespace kotest
