// A chat message over the link end to end: the loopback IM server pushes a
// protocol-buffer message notice in a data frame, the socket link delivers
// its payload flagged as an envelope, and the receive entry turns it into the
// text packet byte-equal to its golden. A payload that is no envelope is
// dropped, and the link delivers and converts the next one. (The session that
// will carry such packets on to the application is not built yet; the
// receiver here stands where it will.)
#include "core/Pb2XmppChatMsgFixtures.h"
#include "core/Pb2XmppGoldens.h"
#include "core/PbPushLinkTestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Pb2XmppChatMsgE2E : public kotest::PbPushLinkTest {};

TEST_F(Pb2XmppChatMsgE2E, PushedNoticeArrivesAsItsGoldenTextAndABadPayloadIsDropped) {
    const std::string notice =
        kotest::populatedChatEnvelope(FamilyMsg::MSG_NOTIFY, &FamilyMsg::mutable_msg_notify)
            .SerializeAsString();
    const std::string golden = kotest::pb2xmppGolden("msg_notify.golden");
    ASSERT_FALSE(golden.empty());

    ASSERT_EQ(pushEnvelope(notice), 1);
    EXPECT_EQ(receiver.events.waitFor(2), "packet:" + golden);

    ASSERT_EQ(pushEnvelope("\xFF\xFF\xFF not an envelope"), 1);
    EXPECT_EQ(receiver.events.waitFor(3), "dropped");

    ZTIMProtocol next;
    next.set_family_type(ZTIMProtocol::MSG);
    next.set_seq_id(8);
    next.set_version("1.0");
    next.mutable_family_msg()->set_method_type(FamilyMsg::MSG_SYNC_NOTIFY);
    next.mutable_family_msg()->mutable_msg_sync_notify()->mutable_msg()->add_text()->set_c("still here");
    ASSERT_EQ(pushEnvelope(next.SerializeAsString()), 1);
    EXPECT_EQ(
        receiver.events.waitFor(4),
        std::string("packet:msg 1.0 N 8\r\ncontent-length:34\r\ncontent-type:text\r\nmethod:msg_sync\r\n\r\n"
                    "<msg><text c=\"still here\" /></msg>"));
    EXPECT_EQ(receiver.events.count(), 4u);
}

}  // namespace
