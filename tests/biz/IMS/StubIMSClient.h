// kotest::StubIMSClient: an IM client for the protocol modules' tests. It
// keeps the client's sending rules (shut down: "Server"/-1 at once; link
// down: "Server"/-1 later on a worker, nothing sent; otherwise the completion
// waits in the pending table with its time-out) and records what it sends.
// A peer function (a loopback server responder, asked in memory) may answer
// each sent packet; answers and fed packets are handled on the stub's
// "dataQueue" through the client's packet router. Time-outs run on its own
// "KoCallBackDispatchQueue", timed by the clock it was given.
#pragma once

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSPacketRouter.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "platform/OperationQueue.h"
#include "platform/WorkerPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kotest {

// A notice (kind N) as the server pushes it: `headers` are "name:value" lines.
inline std::string stubNotice(const std::string& command, const std::string& method,
                              const std::vector<std::string>& headers, const std::string& body) {
    ko::KOIMSPacket notice;
    notice.addCmdLine(command, 9, false, 1);
    notice.addHeader("method", method);
    for (const auto& header : headers) {
        const auto colon = header.find(':');
        notice.addHeader(header.substr(0, colon), header.substr(colon + 1));
    }
    if (!body.empty()) notice.addTextContent(body);
    return notice.getPacketBuffer();
}

class StubIMSClient : public ko::IKOIMSClient {
public:
    struct Sent {
        std::string bytes;
        std::int32_t destination;  // 0 the IM server, 1 the public-account link
    };
    // Answers one sent packet with zero or more packets.
    using Peer = std::function<std::vector<std::string>(const std::string& bytes)>;

    explicit StubIMSClient(std::shared_ptr<ko::Clock> clock = nullptr)
        : m_dataQueue(std::make_shared<ko::OperationQueue>("dataQueue", 64)),
          m_timeoutQueue(
              std::make_shared<ko::OperationQueue>(ko::KOIMSPacketRouter::kCallBackDispatchQueueName, 64)),
          m_router(std::move(clock), m_timeoutQueue) {}
    ~StubIMSClient() override { waitIdle(); }

    // --- What the tests set ------------------------------------------------------
    void setLinkUp(bool up) { m_linkUp = up; }
    void setPublicAccountLinkUp(bool up) { m_publicAccountLinkUp = up; }
    void shutdown() { m_shutdown = true; }
    void setCurrentUserID(std::int64_t uid) { m_uid = uid; }
    void setZantoer(bool value) { m_zantoer = value; }
    void setNextSeq(std::uint32_t seq) { m_seq = seq; }
    void setDeviceName(std::string name) {
        std::lock_guard lock(m_lock);
        m_deviceName = std::move(name);
    }
    void setPeer(Peer peer) {
        std::lock_guard lock(m_lock);
        m_peer = std::move(peer);
    }
    ko::KOIMSPacketRouter& router() { return m_router; }

    // Hands bytes in as the core would deliver them, on "dataQueue".
    void deliver(std::string bytes) {
        m_dataQueue->addOperation(
            [this, bytes = std::move(bytes)] { m_router.handleDataArrivedWithData(bytes); });
    }
    // Waits until fed packets and fired time-outs have been handled.
    void waitIdle() {
        m_dataQueue->waitUntilAllOperationsAreFinished();
        m_timeoutQueue->waitUntilAllOperationsAreFinished();
    }

    std::vector<Sent> sent() const {
        std::lock_guard lock(m_lock);
        return m_sent;
    }
    std::vector<std::shared_ptr<ko::KOIMSEventImpl>> events() const {
        std::lock_guard lock(m_lock);
        return m_events;
    }

    // --- The client's interface --------------------------------------------------
    std::uint32_t getNextSeq() override { return m_seq++; }
    std::int64_t getCurrentUserID() const override { return m_uid; }

    void sendPacket(std::shared_ptr<ko::KOIMSPacket> packet, ko::KOIMSPacketCallback callBack) override {
        if (m_shutdown) {
            log("server shutdown");
            if (callBack) callBack(nullptr, linkDown());
            return;
        }
        const bool publicAccount = packet->type() == ko::KOIMSPacket::kPublicAccount;
        if (!m_linkUp || (publicAccount && !m_publicAccountLinkUp)) {
            log(m_linkUp ? "pubAccount server unconnected now" : "server unconnected now");
            if (callBack) ko::WorkerPool::shared().post([callBack] { callBack(nullptr, linkDown()); });
            return;
        }
        std::string bytes = packet->getPacketBuffer();
        if (callBack) m_router.addPendingCallback(*packet, std::move(callBack));
        Peer peer;
        {
            std::lock_guard lock(m_lock);
            m_sent.push_back({bytes, publicAccount ? 1 : 0});
            peer = m_peer;
        }
        if (peer)
            for (auto& reply : peer(bytes)) deliver(std::move(reply));
    }

    bool serverConnected() const override { return m_linkUp && !m_shutdown; }
    bool getZantoer() const override { return m_zantoer; }
    std::string getDeviceName() const override {
        std::lock_guard lock(m_lock);
        return m_deviceName;
    }

    void dispatchServerEvent(std::shared_ptr<ko::KOIMSEventImpl> event) override {
        std::lock_guard lock(m_lock);
        m_events.push_back(std::move(event));
    }

private:
    static ko::Error linkDown() {
        return ko::Error(ko::kKOIMSServerErrorDomain, ko::kKOIMSLinkDownErrorCode);
    }
    static void log(const std::string& text) {
        ko::LogHelper::logWithLevel(ko::LogHelper::kInfo, "StubIMSClient", text);
    }

    const std::shared_ptr<ko::OperationQueue> m_dataQueue;
    const std::shared_ptr<ko::OperationQueue> m_timeoutQueue;
    ko::KOIMSPacketRouter m_router;
    std::atomic<bool> m_linkUp{true};
    std::atomic<bool> m_publicAccountLinkUp{true};
    std::atomic<bool> m_shutdown{false};
    std::atomic<bool> m_zantoer{false};
    std::atomic<std::int64_t> m_uid{0};
    std::atomic<std::uint32_t> m_seq{1};
    mutable std::mutex m_lock;
    Peer m_peer;
    std::string m_deviceName;
    std::vector<Sent> m_sent;
    std::vector<std::shared_ptr<ko::KOIMSEventImpl>> m_events;
};

}  // namespace kotest
