// Protocol-buffer traffic through the core's public session, conversion on:
// a pushed message notice reaches the application's event callback as its
// golden text and a payload that is no envelope is dropped without harm; a
// batch notification is cut into its entries up to the first that does not
// convert; and a request the session sends as an envelope is answered with an
// envelope whose text reaches the application under the request's sequence
// number.
#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/receive/Pb2XmppUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ImServerConnection.h"
#include "ServerPackets.h"
#include "core/CoreLogCapture.h"
#include "core/Pb2XmppChatMsgFixtures.h"
#include "core/Pb2XmppGoldens.h"
#include "support/LoopbackSession.h"
#include "util/KoCoreMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kConversionOn = R"("debug": {"enablepb": 1})";

std::string envelopeBytes(const ZTIMProtocol& envelope) {
    return envelope.SerializeAsString();
}

using kotest::msgSyncNotice;

// The message packets (command "msg") the application has heard so far.
std::vector<std::string> msgPackets(const kotest::RecordingEvtCallback& events) {
    std::vector<std::string> texts;
    for (const auto& p : events.packets.all())
        if (p.text.rfind("msg ", 0) == 0) texts.push_back(p.text);
    return texts;
}

bool heard(const kotest::RecordingEvtCallback& events, const std::string& fragment) {
    return events.packets
        .waitUntil([&](const kotest::PacketRecord& p) { return p.text.find(fragment) != std::string::npos; })
        .has_value();
}

int pushEnvelope(ko::imserver::ImServer& server, const std::string& bytes) {
    kocore::IMV1Frame::DataOptions options;
    options.isPb = true;
    return server.push(bytes, options);
}

class SessionPbReceiveE2E : public ::testing::Test {
protected:
    // Declared first: outlives the session, which may be returning from it.
    kotest::RecordingEvtCallback events;
    kotest::LoopbackSession loopback;
};

TEST_F(SessionPbReceiveE2E, PushedNoticeArrivesAsItsGoldenTextAndABadPayloadIsDropped) {
    ASSERT_TRUE(loopback.start(&events, kConversionOn));
    const std::string golden = kotest::pb2xmppGolden("msg_notify.golden");
    ASSERT_FALSE(golden.empty());
    kotest::CoreLogCapture log;

    const auto notice = kotest::populatedChatEnvelope(FamilyMsg::MSG_NOTIFY, &FamilyMsg::mutable_msg_notify);
    ASSERT_EQ(pushEnvelope(loopback.server, envelopeBytes(notice)), 1);
    ASSERT_TRUE(events.packets.waitUntil([&](const kotest::PacketRecord& p) { return p.text == golden; }));

    ASSERT_EQ(pushEnvelope(loopback.server, "\xFF\xFF\xFF not an envelope"), 1);
    ASSERT_EQ(pushEnvelope(loopback.server, envelopeBytes(msgSyncNotice(8, "still here"))), 1);
    ASSERT_TRUE(heard(events, "still here"));

    EXPECT_EQ(msgPackets(events),
              (std::vector<std::string>{
                  golden,
                  "msg 1.0 N 8\r\ncontent-length:34\r\ncontent-type:text\r\nmethod:msg_sync\r\n\r\n"
                  "<msg><text c=\"still here\" /></msg>"}));
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("convert network data to xml error") != std::string::npos;
    }));
}

TEST_F(SessionPbReceiveE2E, BatchEntriesUpToTheFirstBadOneReachTheApplication) {
    ASSERT_TRUE(loopback.start(&events, kConversionOn));
    const std::string batch = ko::imserver::ServerPackets::batchNotify(
        {envelopeBytes(msgSyncNotice(21, "first")), envelopeBytes(msgSyncNotice(22, "second")),
         "\xFF\xFF\xFF corrupt"});
    ASSERT_EQ(loopback.server.push(batch), 1);
    // Then a batch whose bad entry comes before a good one: the rest is dropped.
    const std::string early = ko::imserver::ServerPackets::batchNotify(
        {envelopeBytes(msgSyncNotice(23, "third")), "\xFF\xFF\xFF corrupt",
         envelopeBytes(msgSyncNotice(24, "lost"))});
    ASSERT_EQ(loopback.server.push(early), 1);
    ASSERT_EQ(pushEnvelope(loopback.server, envelopeBytes(msgSyncNotice(25, "after"))), 1);
    ASSERT_TRUE(heard(events, "after"));

    std::vector<std::string> heardTexts;
    for (const auto& text : msgPackets(events)) heardTexts.push_back(text.substr(0, text.find("\r\n")));
    EXPECT_EQ(heardTexts,
              (std::vector<std::string>{"msg 1.0 N 21", "msg 1.0 N 22", "msg 1.0 N 23", "msg 1.0 N 25"}));
    // The batch itself never reaches the application, only its entries.
    for (const auto& p : events.packets.all()) EXPECT_EQ(p.text.find("batch_notify"), std::string::npos);
}

// Header-only reading of the configuration answer, laid over the table's row
// while the family's own conversion is not in the table.
int configAnswerHeaderOnly(const ZTIMProtocol& envelope, kocore::IMPacketHeader& header, std::string&) {
    kocore::open_header(envelope, header, "config", kocore::IMPacketHeader::kTypeAck, "get_dynamic_config");
    const auto& h = envelope.family_config().get_dynamic_config_ack().header();
    if (h.has_code()) header.setParam("code", kocore::value_to_string(h.code()));
    if (h.has_ctag()) kocore::set_text_param(header, "ctag", h.ctag());
    return 0;
}

// The server's answer to the configuration request: a text answer written as
// the server would, converted to its envelope by the core's send-path converter.
std::optional<std::string> configAnswerEnvelope(const ZTIMProtocol& request) {
    const std::string body = R"(<config><groupfile switch="1" max_file_size="5242880"/></config>)";
    kocore::IMPacketHeader header("config", kocore::IMPacketHeader::kTypeAck, request.seq_id(),
                                  request.version());
    header.setParam("method", "get_dynamic_config");
    header.setParam("code", "200");
    header.setParam("ctag", request.family_config().get_dynamic_config_req().header().ctag() + "-next");
    header.setParam("content-type", "text");
    header.setParam("content-length", std::to_string(body.size()));
    std::string text;
    header.formatToString(text);
    text += "\r\n" + body;
    unsigned char* converted = nullptr;
    int length = 0;
    if (!kocore::ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()), &converted, length))
        return std::nullopt;
    std::string bytes(reinterpret_cast<const char*>(converted), static_cast<std::size_t>(length));
    kocore::RecordFreeFunction(converted);
    return bytes;
}

TEST_F(SessionPbReceiveE2E, ConfigurationRequestGoesAsAnEnvelopeAndItsAnswerComesBackAsText) {
    const uint64_t key =
        kocore::pb2xmpp_handler_key(ZTIMProtocol::CONFIG, FamilyConfig::GET_DYNAMIC_CONFIG_ACK);
    std::optional<kocore::Pb2XmppHandlerRegistration> standIn;
    if (kocore::get_pb2xmpp_handler(key) == kocore::pb2xmpp_not_implemented)
        standIn.emplace(ZTIMProtocol::CONFIG, FamilyConfig::GET_DYNAMIC_CONFIG_ACK, configAnswerHeaderOnly);

    kotest::RecordLog<ZTIMProtocol> requests;
    loopback.server.setFallbackResponder(
        [&requests](ko::imserver::ImServerConnection& c, const ko::imserver::ReceivedFrame& f) {
            if (f.header.nIsPb != 1) return;
            ZTIMProtocol request;
            if (!request.ParseFromString(f.packet) || request.family_type() != ZTIMProtocol::CONFIG) return;
            requests.add(request);
            if (const auto answer = configAnswerEnvelope(request)) {
                kocore::IMV1Frame::DataOptions options;
                options.isPb = true;
                c.sendPacket(*answer, options);
            }
        });
    ASSERT_TRUE(loopback.start(&events, kConversionOn));

    const uint32_t seq = loopback.session->seq();
    ASSERT_TRUE(loopback.post("config 1.0 R " + std::to_string(seq) +
                              "\r\nmethod:get_dynamic_config\r\nuid:10001\r\nctag:c7\r\n\r\n"));
    const auto answer = events.packets.waitUntil(
        [](const kotest::PacketRecord& p) { return p.text.rfind("config ", 0) == 0; });
    ASSERT_TRUE(answer);

    // The request left as an envelope carrying its sequence number and fields.
    ASSERT_EQ(requests.count(), 1u);
    const ZTIMProtocol request = requests.all().front();
    EXPECT_EQ(request.seq_id(), seq);
    EXPECT_EQ(request.family_config().method_type(), FamilyConfig::GET_DYNAMIC_CONFIG_REQ);
    EXPECT_EQ(request.family_config().get_dynamic_config_req().header().uid(), 10001u);
    EXPECT_EQ(request.family_config().get_dynamic_config_req().header().ctag(), "c7");

    // The answer reached the application as text under the same number.
    kocore::IMPacketHeader header;
    unsigned consumed = 0;
    ASSERT_EQ(header.parse(answer->text.data(), static_cast<unsigned>(answer->text.size()), consumed), 0)
        << answer->text;
    EXPECT_EQ(header.command(), "config");
    EXPECT_EQ(header.sequence(), seq);
    EXPECT_EQ(header.getParam("method"), "get_dynamic_config");
    EXPECT_EQ(header.getParam("code"), "200");
    EXPECT_EQ(header.getParam("ctag"), "c7-next");
    if (!standIn) {
        EXPECT_NE(answer->text.find("max_file_size=\"5242880\""), std::string::npos) << answer->text;
    }
}

}  // namespace
