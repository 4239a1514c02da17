// The receive path parses each packet once: the server manager hands every
// text packet up with the form it was parsed into (a batch's entries each
// with their own), and the login master reads that form, never the text.
#include "dispatcher/Dispatcher.h"

#include "IMNetManager/IMNetManager.h"
#include "IMNetManager/KoServerManager.h"
#include "IMProtocol/xmpp/BaseResponse.h"
#include "ServerPackets.h"
#include "core/Pb2XmppChatMsgFixtures.h"
#include "platform/ManualClock.h"
#include "records/DataCenter.h"
#include "support/RecordingCallbacks.h"
#include "util/UserKeyCodec.h"
#include "ztim.pb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kocore::BaseResponse;

const std::string kReceiveOnceUserQuery =
    "user 1.0 A 3\r\nmethod:query\r\ncode:200\r\n\r\n<user><account key=\"plain-key\"/></user>";

// A message sync notice naming `text`, as bytes on the wire.
std::string receiveOnceSyncNotice(uint32_t seq, const std::string& text) {
    return kotest::msgSyncNotice(seq, text).SerializeAsString();
}

// What an observer got: the text, and the parsed form that came with it.
struct ReceivedWithForm {
    std::string text;
    std::shared_ptr<BaseResponse> parsed;
    bool zeroBehind = false;
};

class ParsedFormRecorder final : public kocore::KoServerManagerDelegate {
public:
    std::vector<ReceivedWithForm> received;
    int textOnlyReports = 0;

    void imEngineWillConnect(kocore::KoServerManager*, unsigned int) override {}
    void imEngineDidConnectWithError(kocore::KoServerManager*, unsigned int, int) override {}
    void imEngineDidDisconnect(kocore::KoServerManager*, unsigned int) override {}
    void handleNotifyPacket(unsigned char*, unsigned long, long long) override { ++textOnlyReports; }
    void socketHeartbeatTimeOut() override {}
    void socketReceiveNotifycation(int, int, unsigned char*, int) override {}
    void handleParsedPacket(unsigned char* data, unsigned long len, long long,
                            const std::shared_ptr<BaseResponse>& parsed) override {
        received.push_back({std::string(reinterpret_cast<char*>(data), len), parsed, data[len] == 0});
    }
};

TEST(DispatcherReceiveTest, ServerManagerHandsEveryPacketUpWithItsOwnParsedForm) {
    kocore::KoServerManager manager;
    ParsedFormRecorder recorder;
    manager.Setup();
    manager.addDelegate(&recorder);
    const auto feed = [&](const std::string& payload, int isPb) {
        manager.socketStreamRecvData(payload.data(), payload.size(), isPb, 77);
    };
    feed(kReceiveOnceUserQuery, 0);
    feed(receiveOnceSyncNotice(11, "alone"), 1);
    feed(ko::imserver::ServerPackets::batchNotify(
             {receiveOnceSyncNotice(21, "first"), receiveOnceSyncNotice(22, "second")}),
         0);
    feed("not a packet", 0);
    manager.Destory();

    ASSERT_EQ(recorder.received.size(), 5u);
    EXPECT_EQ(recorder.textOnlyReports, 0) << "every packet comes with its parsed form";
    const int expectedSeq[] = {3, 11, 21, 22};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ReceivedWithForm& r = recorder.received[i];
        EXPECT_TRUE(r.zeroBehind);
        ASSERT_TRUE(r.parsed);
        // The form is that of this very text, not of a batch around it.
        const auto fresh = BaseResponse::parserResponse(r.text.data(), static_cast<int>(r.text.size()), 77);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(r.parsed->seqNum(), expectedSeq[i]);
        EXPECT_EQ(r.parsed->command(), fresh->command());
        EXPECT_EQ(r.parsed->packetType(), fresh->packetType());
        EXPECT_EQ(r.parsed->method(), fresh->method());
        EXPECT_EQ(r.parsed->code(), fresh->code());
        EXPECT_EQ(r.parsed->headers(), fresh->headers());
        EXPECT_EQ(r.parsed->body(), fresh->body());
        EXPECT_EQ(r.parsed->logId(), 77);
    }
    EXPECT_EQ(recorder.received[4].text, "not a packet");
    EXPECT_FALSE(recorder.received[4].parsed) << "text that does not parse still goes up, without a form";
}

class DispatcherReceiveParsedTest : public ::testing::Test {
protected:
    void SetUp() override {
        dispatcher =
            std::make_shared<kocore::Dispatcher>(kocore::LoginTimings{}, std::make_shared<ko::ManualClock>());
        ASSERT_TRUE(dispatcher->init());
        dispatcher->set_notify_callback(&events);
        kocore::DataCenter::keyinfo().set({});
    }
    void TearDown() override {
        dispatcher->set_notify_callback(nullptr);
        dispatcher->runOnRelay([] {});
        dispatcher.reset();
        kocore::DataCenter::keyinfo().set({});
    }
    static std::string storedKey() { return kocore::DataCenter::keyinfo().get().userquerykey0; }

    kotest::RecordingEvtCallback events;
    std::shared_ptr<kocore::Dispatcher> dispatcher;
};

// The keys come from the parsed form: a text the form does not match is not
// read again, whichever way round.
TEST_F(DispatcherReceiveParsedTest, UserKeysAreReadFromTheParsedFormAndTheTextIsNotParsedAgain) {
    const auto parsedQuery = BaseResponse::parserResponse(kReceiveOnceUserQuery.data(),
                                                          static_cast<int>(kReceiveOnceUserQuery.size()), 5);
    ASSERT_TRUE(parsedQuery);
    const std::string other = "msg 1.0 N 9\r\nmethod:msg_sync\r\n\r\n";
    dispatcher->onSocketData(reinterpret_cast<const unsigned char*>(other.c_str()),
                             static_cast<unsigned>(other.size()), 5, parsedQuery);
    EXPECT_EQ(storedKey(), kocore::EncodeKey_M0("plain-key"));

    kocore::DataCenter::keyinfo().set({});
    dispatcher->onSocketData(reinterpret_cast<const unsigned char*>(kReceiveOnceUserQuery.c_str()),
                             static_cast<unsigned>(kReceiveOnceUserQuery.size()), 6, nullptr);
    EXPECT_EQ(storedKey(), "");
}

// From where the link hands a payload up to the login master, through the
// dispatcher's observer.
TEST_F(DispatcherReceiveParsedTest, AUserQueryAnswerFromTheLinkStoresTheKeys) {
    kocore::IMNetManager::GetKoServer()->socketStreamRecvData(kReceiveOnceUserQuery.data(),
                                                              kReceiveOnceUserQuery.size(), 0, 8);
    EXPECT_EQ(storedKey(), kocore::EncodeKey_M0("plain-key"));
}

}  // namespace
