// Splitting a batched user notification: every entry converted and delivered
// in order, and each way a run of entries goes bad (a zero, negative or
// over-long length, an entry that is no envelope, a short tail) stopping the
// split after the entries before it, each with its log line.
#include "IMProtocol/convert/BatchNotifySplit.h"

#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "core/CoreLogCapture.h"
#include "core/Pb2XmppFamilyFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 4-byte little-endian length.
std::string lengthBytes(int32_t length) {
    const auto value = static_cast<uint32_t>(length);
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift & 0xFF);
    return bytes;
}

std::string entry(const std::string& envelope) {
    return lengthBytes(static_cast<int32_t>(envelope.size())) + envelope;
}

// A read-ack answer with sequence `seq`, serialized.
std::string answerBytes(uint32_t seq) {
    ZTIMProtocol envelope = kotest::familyEnvelope<FamilyMsg::MsgReadAckAck>(
        ZTIMProtocol::MSG, FamilyMsg::MSG_READ_ACK_ACK, [](auto& m) { m.mutable_header()->set_code(200); });
    envelope.set_seq_id(seq);
    return envelope.SerializeAsString();
}

std::string answerText(uint32_t seq) {
    return "msg 1.0 A " + std::to_string(seq) + "\r\ncode:200\r\nmethod:msg_read_ack\r\n\r\n";
}

struct Split {
    int delivered = 0;
    std::vector<std::string> packets;
    std::vector<std::string> log;
};

Split split(const std::string& body, uint64_t contentLength) {
    kotest::CoreLogCapture capture;
    Split out;
    out.delivered = kocore::split_batch_notify(body, contentLength,
                                               [&](const std::string& p) { out.packets.push_back(p); });
    out.log = capture.lines();
    return out;
}

bool logged(const Split& s, const std::string& text) {
    for (const std::string& line : s.log) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(BatchNotifySplitTest, EntriesUpToTheFirstBadOneAreDelivered) {
    const std::string one = entry(answerBytes(1));
    const std::string two = entry(answerBytes(2));
    ZTIMProtocol userWithoutMethod;
    userWithoutMethod.set_family_type(ZTIMProtocol::USER);
    const std::string noHandler = userWithoutMethod.SerializeAsString();
    struct Case {
        const char* label;
        std::string body;
        int delivered;
        const char* logLine;  // null: nothing logged
    };
    const std::vector<Case> cases = {
        {"all entries", one + two, 2, nullptr},
        {"an empty body", "", 0, nullptr},
        {"a zero length", one + lengthBytes(0) + two, 1, "length 0"},
        {"a negative length", one + lengthBytes(-5) + two, 1, "length -5"},
        {"a length past the body", one + lengthBytes(1000) + answerBytes(2), 1,
         "entry of 1000 bytes overruns remainlen"},
        {"an entry that is no envelope", one + entry("\xFF\xFF\xFF garbage") + two, 1,
         "convert network data to xml error 435"},
        {"an envelope without handler (family user, no method)", entry(noHandler) + two, 0,
         "convert network data to xml error 435"},
        {"four bytes left over", one + two + lengthBytes(3), 2, "batch_notify illegal remainlen=4"},
        {"one byte left over", one + "\x01", 1, "batch_notify illegal remainlen=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Split s = split(c.body, c.body.size());
        EXPECT_EQ(s.delivered, c.delivered);
        ASSERT_EQ(s.packets.size(), static_cast<std::size_t>(c.delivered));
        for (int i = 0; i < c.delivered; ++i)
            EXPECT_EQ(s.packets[i], answerText(static_cast<uint32_t>(i + 1)));
        if (c.logLine)
            EXPECT_TRUE(logged(s, c.logLine));
        else
            EXPECT_TRUE(s.log.empty());
    }
}

TEST(BatchNotifySplitTest, AContentLengthBeyondTheBodyIsLoggedAndTheBodyStillSplit) {
    const std::string body = entry(answerBytes(1));
    const Split s = split(body, body.size() + 10);
    EXPECT_EQ(s.delivered, 1);
    EXPECT_TRUE(logged(s, "--> data error: batch_notify 403"));
}

TEST(BatchNotifySplitTest, OnlyTheUserBatchNoticeIsSplit) {
    const std::vector<std::pair<kocore::IMPacketHeader, bool>> cases = {
        {kocore::IMPacketHeader("user", kocore::IMPacketHeader::kTypeNotify, 0, "1.0"), true},
        {kocore::IMPacketHeader("user", kocore::IMPacketHeader::kTypeRequest, 0, "1.0"), false},
        {kocore::IMPacketHeader("msg", kocore::IMPacketHeader::kTypeNotify, 0, "1.0"), false},
    };
    for (auto [header, batch] : cases) {
        header.setParam("method", "batch_notify");
        EXPECT_EQ(kocore::is_batch_notify(header), batch) << header.command() << header.type();
    }
    kocore::IMPacketHeader request("user", kocore::IMPacketHeader::kTypeNotify, 0, "1.0");
    request.setParam("method", "batch_request");
    EXPECT_FALSE(kocore::is_batch_notify(request));
}

}  // namespace
