// The cm and conntest handlers of the receive path: the cm request's
// parameters in name order, and the connection-test bytes passed on as a
// binary body, NUL bytes and invalid text included.
#include "core/Pb2XmppFamilyTestKit.h"

#include <gtest/gtest.h>

namespace kocore {
namespace {

using kotest::convertFamily;

TEST(Pb2XmppCmConntestTest, CmRequestParametersPrintInNameOrder) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::CM);
    envelope.set_seq_id(4);
    envelope.set_version("1.0");
    auto* header = envelope.mutable_family_cm()->mutable_typ_req()->mutable_header();
    header->set_from(11);
    header->set_to(4294967295u);
    EXPECT_EQ(convertFamily(envelope, 10, FamilyCm::TYP_REQ).text,
              "cm 1.0 R 4\r\nfrom:11\r\nmethod:typ\r\nto:4294967295\r\n\r\n");

    envelope.set_retry_id("x");
    envelope.set_retry("2");
    header->set_sub_id(0);
    header->set_sys_sess("s\nforged:1");
    header->set_type(2);  // a parameter, not the packet's kind
    header->set_uid(8);
    EXPECT_EQ(convertFamily(envelope, 10, FamilyCm::TYP_REQ).text,
              "cm 1.0 R 4\r\nfrom:11\r\nmethod:typ\r\nretry:2\r\nretry_id:x\r\nsub_id:0\r\n"
              "sys_sess:s forged:1\r\nto:4294967295\r\ntype:2\r\nuid:8\r\n\r\n");
}

TEST(Pb2XmppCmConntestTest, CmWithoutItsMessageWritesTheMethodOnly) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::CM);
    EXPECT_EQ(convertFamily(envelope, 10, FamilyCm::TYP_REQ).text, "cm  R 0\r\nmethod:typ\r\n\r\n");
    envelope.mutable_family_cm()->mutable_typ_ack()->mutable_header()->set_code(0);
    EXPECT_EQ(convertFamily(envelope, 10, FamilyCm::TYP_ACK).text, "cm  A 0\r\ncode:0\r\nmethod:typ\r\n\r\n");
}

TEST(Pb2XmppCmConntestTest, ConnectionTestBytesPassOnUnchanged) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::CONNTEST);
    envelope.set_seq_id(9);
    envelope.set_version("1.0");
    auto* notify = envelope.mutable_family_conntest()->mutable_tu_notify();
    notify->mutable_header()->set_sys_sess("abc");
    const auto empty = convertFamily(envelope, 11, FamilyConntest::TU_NOTIFY);
    ASSERT_EQ(empty.result, 0);
    EXPECT_EQ(empty.text, "conntest 1.0 N 9\r\nmethod:TU\r\nsys_sess:abc\r\n\r\n");

    const std::string bytes("\0\xFF\xFE<&\0\r\n", 8);
    notify->set_binary_data(bytes);
    const auto out = convertFamily(envelope, 11, FamilyConntest::TU_NOTIFY);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.body, bytes);
    EXPECT_EQ(out.text,
              "conntest 1.0 N 9\r\ncontent-length:8\r\ncontent-type:binary\r\nmethod:TU\r\n"
              "sys_sess:abc\r\n\r\n" +
                  bytes);
}

}  // namespace
}  // namespace kocore
