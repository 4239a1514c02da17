// A chat message from the business layer to the server and back: the "msg"
// module writes "msg_request", the core's public session carries it over the
// link to the loopback server's "msg" responder, and the answer's server ids
// come back through the session's event callback and the packet router to
// the module's completion.
//
// The real protocol client is not built yet; SessionBackedIMSClient stands in
// for it with the least it needs over the session: post each packet, and hand
// each delivered packet to the router on a serial data queue.
#include "Biz/IMS/KOIMSMessageModule.h"

#include "Biz/IMS/KOIMSMsgRequestObject.h"
#include "Biz/IMS/KOIMSMsgRequestResponse.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSPacketRouter.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "MsgResponder.h"
#include "platform/OperationQueue.h"
#include "platform/WorkerPool.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::int64_t kServerMs = 1'700'000'000'777;

// The protocol client's sending and receiving over the core session. The
// session's callbacks arrive on the core's relay thread; packets are routed
// on "dataQueue" so the relay thread never waits for a completion.
class SessionBackedIMSClient final : public ko::IKOIMSClient, public kocore::IEvtCallback {
public:
    explicit SessionBackedIMSClient(kocore::IKoCoreSession* session)
        : m_session(session), m_dataQueue(std::make_shared<ko::OperationQueue>("dataQueue", 1)) {}
    ~SessionBackedIMSClient() override { m_dataQueue->waitUntilAllOperationsAreFinished(); }

    ko::KOIMSPacketRouter& router() { return m_router; }

    // --- IKOIMSClient ------------------------------------------------------------
    std::uint32_t getNextSeq() override { return m_session->seq(); }
    std::int64_t getCurrentUserID() const override { return kotest::kLoopbackUser; }
    void sendPacket(std::shared_ptr<ko::KOIMSPacket> packet, ko::KOIMSPacketCallback callBack) override {
        const std::string bytes = packet->getPacketBuffer();
        if (callBack) m_router.addPendingCallback(*packet, std::move(callBack));
        const kocore::_DirectMessage_T message{bytes.data(), static_cast<int32_t>(bytes.size())};
        const auto destination = packet->type() == ko::KOIMSPacket::kPublicAccount
                                     ? kocore::MDT_PUBLIC_ACCOUNT
                                     : kocore::MDT_IM_SERVER;
        // A refused post leaves the completion to its time-out.
        m_session->postMessageWithType(&message, destination, m_session->next_logid());
    }
    void dispatchServerEvent(std::shared_ptr<ko::KOIMSEventImpl>) override {}

    // --- IEvtCallback ------------------------------------------------------------
    void notify(const char* data, int len, long long) override {
        if (!data || len <= 0) return;
        m_dataQueue->addOperation([this, bytes = std::string(data, static_cast<std::size_t>(len))] {
            m_router.handleDataArrivedWithData(bytes);
        });
    }
    void onError(unsigned int, int, const char*, int) override {}
    void onDnsLookup(const char*, int, int) override {}
    void onRiskInfoRequired(kocore::risk_params*) override {}
    std::string onApnInfo() override { return "empty"; }

private:
    kocore::IKoCoreSession* m_session;
    const std::shared_ptr<ko::OperationQueue> m_dataQueue;
    ko::KOIMSPacketRouter m_router;
};

TEST(KOIMSMessageModuleSessionE2E, MessageRequestCrossesTheSessionAndItsServerIdsComeBack) {
    // The client outlives the session: the core may be returning from its callback.
    std::shared_ptr<SessionBackedIMSClient> client;
    kotest::LoopbackSession loopback;
    auto responder = std::make_shared<ko::imserver::MsgResponder>([] { return kServerMs; });
    responder->setSessionUser(kotest::kLoopbackUser);
    ko::imserver::MsgResponder::install(loopback.server, responder);

    kotest::RecordingEvtCallback loginEvents;
    ASSERT_TRUE(loopback.start(&loginEvents));
    client = std::make_shared<SessionBackedIMSClient>(loopback.session);
    loopback.session->set_notify_callback(client.get());
    auto module = std::make_shared<ko::KOIMSMessageModule>(client);
    client->router().registerModule(ko::KOIMSMessageModule::kCommand, module);

    auto request = std::make_shared<ko::KOIMSMsgRequestObject>();
    request->setChatType(1);
    request->setToUID(2002);
    request->setTime(1700000000000);
    request->setBaseMsgID(11);
    request->setMsgID(12);
    request->setBody("<msg><txt c=\"over the wire\"/></msg>");

    kotest::CountDown done{1};
    std::shared_ptr<ko::KOIMSMsgRequestResponse> response;
    ko::Error error;
    module->messageMsgRequestWithParam(
        request, [&](const std::shared_ptr<ko::KOIMSMsgRequestResponse>& r, const ko::Error& e) {
            response = r;
            error = e;
            done.arrive();
        });
    ASSERT_TRUE(done.waitFor());
    ASSERT_TRUE(response) << error.describe();
    EXPECT_EQ(response->ackCode(), 200);
    EXPECT_EQ(response->sBasemsgid(), kServerMs << 20);
    EXPECT_EQ(response->sMsgid2(), 1);
    EXPECT_EQ(responder->acceptedCount(), 1);
    EXPECT_EQ(client->router().pendingCount(), 0u);

    // The server read the module's packet as it was written.
    const auto frames = loopback.server.frames.all();
    const auto sent = std::find_if(frames.begin(), frames.end(), [](const ko::imserver::ReceivedFrame& f) {
        return f.kind == ko::imserver::ReceivedFrame::kData && f.commandWord() == "msg";
    });
    ASSERT_NE(sent, frames.end());
    EXPECT_NE(sent->packet.find("method:msg_request\r\n"), std::string::npos);
    EXPECT_NE(sent->packet.find("<txt c=\"over the wire\"/>"), std::string::npos);
}

}  // namespace
