// The loopback server's "msg" responder, asked in memory: what it accepts,
// what it refuses, and the ids it hands out.
#include "MsgResponder.h"

#include "Biz/IMS/KOIMSPacket.h"

#include <gtest/gtest.h>

namespace {

using ko::imserver::MsgResponder;

std::shared_ptr<ko::KOIMSPacket> read(const std::optional<std::string>& bytes) {
    auto packet = std::make_shared<ko::KOIMSPacket>();
    if (bytes) packet->parseFromBuffer(bytes->data(), static_cast<std::int32_t>(bytes->size()));
    return packet;
}

std::string request(const std::string& method, const std::string& headers, const std::string& body = {}) {
    std::string text = "msg 1.5 R 4000000000\r\nmethod:" + method + "\r\n" + headers;
    if (!body.empty()) text += "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n";
    return text + "\r\n" + body;
}

TEST(MsgResponderTest, AcceptedMessagesGetServerIdsUnderTheRequestsSequence) {
    std::int64_t now = 1'700'000'000'000;
    MsgResponder responder([&now] { return now; });
    responder.setSessionUser(7);
    const std::string headers = "uid:7\r\nfrom:7\r\nto:9\r\n";
    const auto first = read(responder.answer(request("msg_request", headers, "<msg/>")));
    EXPECT_TRUE(first->isAck());
    EXPECT_EQ(first->getCmd(), "msg");
    EXPECT_EQ(first->getVersion(), "1.5");
    EXPECT_EQ(first->getSeqNum(), 4000000000u);
    EXPECT_EQ(first->getHeader("method"), "msg_request");
    EXPECT_EQ(first->getResponseCode(), 200);
    EXPECT_EQ(first->getLonglongHeader("s_basemsgid", 0), now << 20);
    EXPECT_EQ(first->getLonglongHeader("s_msgid2", 0), 1);
    EXPECT_EQ(first->getLonglongHeader("unread_count", 0), 1);

    now += 5;
    const auto second = read(responder.answer(request("tmsg_request", headers + "v_code:x\r\n")));
    EXPECT_EQ(second->getLonglongHeader("s_basemsgid", 0), (now << 20) | 1);
    EXPECT_EQ(second->getLonglongHeader("unread_count", 0), 2);
    const auto other = read(responder.answer(request("msg_request", "uid:7\r\nfrom:7\r\nto:10\r\n")));
    EXPECT_EQ(other->getLonglongHeader("unread_count", 0), 1);
    EXPECT_EQ(read(responder.answer(request("msg_ack", headers, "<acks/>")))->getResponseCode(), 200);
    EXPECT_EQ(responder.acceptedCount(), 3);
}

TEST(MsgResponderTest, RefusesRequestsItCannotTrust) {
    MsgResponder responder([] { return std::int64_t{1}; });
    responder.setSessionUser(7);
    const std::pair<std::string, int> cases[] = {
        {request("msg_request", "uid:8\r\nfrom:7\r\nto:9\r\n"), 403},
        {request("msg_request", "uid:7\r\nfrom:8\r\nto:9\r\n"), 403},
        {request("msg_ack", "uid:7\r\nfrom:8\r\nto:9\r\n"), 403},
        {request("msg_request", "from:7\r\nto:9\r\n"), 400},
        {request("msg_request", "uid:7x\r\nfrom:7\r\nto:9\r\n"), 400},
        {"msg 1.5 R 1\r\nmethod:msg_request\r\nuid:7\r\nfrom:7\r\nto:9\r\nContent-Length:50\r\n\r\n<msg/>",
         400},
        {request("msg_unknown", "uid:7\r\nfrom:7\r\nto:9\r\n"), 404},
    };
    for (const auto& [text, code] : cases) {
        const auto answer = read(responder.answer(text));
        EXPECT_EQ(answer->getResponseCode(), code) << text;
        EXPECT_EQ(answer->getLonglongHeader("s_basemsgid", 0), 0) << text;
        EXPECT_TRUE(answer->getHeader("error_msg_en")) << text;
    }
    EXPECT_EQ(responder.acceptedCount(), 0);
    for (const char* ignored :
         {"msg 1.5 A 1\r\nmethod:msg_request\r\n\r\n", "cm 1.0 R 1\r\nmethod:x\r\n\r\n", "not a packet", ""})
        EXPECT_FALSE(responder.answer(ignored)) << ignored;
}

}  // namespace
