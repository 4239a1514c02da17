// The receipt, user, query and config conversions over the link end to end.
//
// Batch: the loopback server pushes a batched user notice as an envelope; the
// receiver here does what the core's receive path will do (convert, split a
// batch notice, convert each entry) and records every packet it would hand
// on. Entries before a corrupt one, a zero length or an over-long length are
// delivered; nothing after them is, and the link carries on with the next
// frame. Config: the client's request goes out as an envelope, the server
// answers with an envelope of the same sequence number, and the side waiting
// on that number receives the converted text packet. (The session that will
// carry these packets on to the application is not built yet; the receiver
// stands where it will.)
#include "DynamicConfigResponder.h"
#include "IMProtocol/convert/BatchNotifySplit.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "core/Pb2XmppFamilyFixtures.h"
#include "core/Xmpp2PbLinkTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kocore::familytest {
namespace {

// Converts every envelope payload as the receive path does and records
// "packet:<text>" per packet handed on, "dropped" per payload that is not.
class BatchSplittingReceiver final : public KoSocketDelegate {
public:
    kotest::RecordLog<std::string> events;

    void socketStreamWillConnect(KoSocket*, int) override {}
    void socketStreamDidConnect(KoSocket*, int, int) override {}
    void socketStreamDidDisconnect(KoSocket*, int) override {}
    void socketStreamRecvData(const char* data, std::size_t length, int isPb, long long) override {
        std::string text(data, length);
        if (isPb &&
            !ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(data), static_cast<int>(length), text)) {
            events.add("dropped");
            return;
        }
        IMPacketHeader header;
        unsigned consumed = 0;
        if (header.parse(text.data(), static_cast<unsigned>(text.size()), consumed) == 0 &&
            is_batch_notify(header)) {
            split_batch_notify(std::string_view(text).substr(consumed),
                               std::strtoull(header.getParam("content-length").c_str(), nullptr, 10),
                               [this](const std::string& packet) { events.add("packet:" + packet); });
            return;
        }
        events.add("packet:" + text);
    }
    void socketHeartbeatTimeOut() override {}
    void socketReceiveNotifycation(int) override {}
};

std::string lengthBytes(int32_t length) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>(static_cast<uint32_t>(length) >> shift & 0xFF);
    return bytes;
}

std::string entry(const std::string& envelope) {
    return lengthBytes(static_cast<int32_t>(envelope.size())) + envelope;
}

// A recall answer with sequence `seq`: its envelope and its text packet.
std::string answerBytes(uint32_t seq) {
    ZTIMProtocol envelope = kotest::familyEnvelope<FamilyMsg::MsgCancelAck>(
        ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_ACK, [](auto& m) { m.mutable_header()->set_code(200); });
    envelope.set_seq_id(seq);
    return envelope.SerializeAsString();
}

std::string answerPacket(uint32_t seq) {
    return "packet:msg 1.0 A " + std::to_string(seq) + "\r\ncode:200\r\nmethod:msg_cancel\r\n\r\n";
}

std::string batchNotice(const std::string& entries) {
    return kotest::familyEnvelope<FamilyUser::BatchNotify>(ZTIMProtocol::USER, FamilyUser::BATCH_NOTIFY,
                                                           [&](auto& m) {
                                                               m.mutable_header()->set_uid(10001);
                                                               m.set_binary_data(entries);
                                                           })
        .SerializeAsString();
}

class Pb2XmppFamiliesE2E : public ConvertedLinkTest {
protected:
    void connectReceiving() {
        connect(R"({"enablepb": 1})");
        link->addDelegate(&receiver);
    }
    int pushEnvelope(const std::string& bytes) {
        IMV1Frame::DataOptions options;
        options.isPb = true;
        return server.push(bytes, options);
    }

    BatchSplittingReceiver receiver;
};

TEST_F(Pb2XmppFamiliesE2E, BatchEntriesUpToTheBadOneAreDelivered) {
    connectReceiving();
    if (HasFatalFailure()) return;
    struct Batch {
        const char* label;
        std::string entries;
    };
    const std::vector<Batch> batches = {
        {"a corrupt second entry",
         entry(answerBytes(1)) + entry("\x0A\xFF\xFF corrupt") + entry(answerBytes(3))},
        {"a zero length", entry(answerBytes(1)) + lengthBytes(0) + entry(answerBytes(3))},
        {"an over-long length", entry(answerBytes(1)) + lengthBytes(1 << 20) + answerBytes(3)},
    };
    std::size_t seen = 0;
    uint32_t marker = 100;
    for (const Batch& b : batches) {
        SCOPED_TRACE(b.label);
        ASSERT_EQ(pushEnvelope(batchNotice(b.entries)), 1);
        // A frame after the batch: the split left nothing behind it.
        ASSERT_EQ(pushEnvelope(answerBytes(++marker)), 1);
        EXPECT_EQ(receiver.events.waitFor(seen + 1), answerPacket(1));
        EXPECT_EQ(receiver.events.waitFor(seen + 2), answerPacket(marker));
        seen += 2;
    }
    EXPECT_EQ(receiver.events.count(), seen);
}

TEST_F(Pb2XmppFamiliesE2E, DynamicConfigRequestIsAnsweredWithItsSequenceNumber) {
    FamilyConfig::GetDynamicConfigAck::Config config;
    config.mutable_groupfile()->set_switch_(1);
    config.mutable_groupfile()->set_max_file_size(5242880);
    server.setFallbackResponder(ko::imserver::dynamicConfigResponder("v2", config));
    connectReceiving();
    if (HasFatalFailure()) return;

    send("config 1.0 R 31\r\nmethod:get_dynamic_config\r\nuid:10001\r\nctag:v1\r\n\r\n");
    const ko::imserver::ReceivedFrame request = nextData();
    ASSERT_EQ(request.header.nIsPb, 1u);  // the request went out as an envelope

    const std::string body =
        "<config>\n    <media />\n    <menuConfig />\n    <groupfile switch=\"1\" max_file_size=\"5242880\" "
        "/>\n"
        "</config>\n";
    EXPECT_EQ(
        receiver.events.waitFor(1),
        "packet:" + kotest::expectedPacket("config 1.0 A 31",
                                           "code:200\r\nctag:v2\r\nmethod:get_dynamic_config\r\n", body));
}

}  // namespace
}  // namespace kocore::familytest
