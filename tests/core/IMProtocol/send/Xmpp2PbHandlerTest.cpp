// The handler table: lookups lower-case the key, registrations cannot replace
// a handler silently, and a scoped registration leaves the table as it was.
#include "IMProtocol/send/Xmpp2PbHandler.h"

#include <gtest/gtest.h>

namespace kocore {
namespace {

int handlerA(const IMPacketHeader&, const char*, int, ZTIMProtocol&, bool) {
    return 0;
}
int handlerB(const IMPacketHeader&, const char*, int, ZTIMProtocol&, bool) {
    return -3;
}

TEST(Xmpp2PbHandlerTest, RegistrationAndLookupByLowerCasedKey) {
    EXPECT_EQ(get_xmpp2pb_handler("test_probe_r"), nullptr);
    ASSERT_TRUE(register_xmpp2pb_handler("Test_Probe_R", handlerA));
    EXPECT_EQ(get_xmpp2pb_handler("test_probe_r"), handlerA);
    EXPECT_EQ(get_xmpp2pb_handler("TEST_PROBE_R"), handlerA);
    EXPECT_EQ(get_xmpp2pb_handler("TEST", "Probe", "R"), handlerA);
    EXPECT_EQ(get_xmpp2pb_handler("test", "probe", "a"), nullptr);

    EXPECT_FALSE(register_xmpp2pb_handler("test_probe_r", handlerB));  // taken
    EXPECT_EQ(get_xmpp2pb_handler("test_probe_r"), handlerA);
    EXPECT_FALSE(register_xmpp2pb_handler("", handlerB));
    EXPECT_FALSE(register_xmpp2pb_handler("test_other_r", nullptr));

    EXPECT_TRUE(unregister_xmpp2pb_handler("TEST_PROBE_R"));
    EXPECT_FALSE(unregister_xmpp2pb_handler("test_probe_r"));
    EXPECT_EQ(get_xmpp2pb_handler("test_probe_r"), nullptr);
}

TEST(Xmpp2PbHandlerTest, ScopedRegistrationRemovesOnlyWhatItAdded) {
    {
        Xmpp2PbHandlerRegistration outer("test_probe_r", handlerA);
        EXPECT_TRUE(outer.ok());
        {
            Xmpp2PbHandlerRegistration clash("test_probe_r", handlerB);
            EXPECT_FALSE(clash.ok());
        }
        EXPECT_EQ(get_xmpp2pb_handler("test_probe_r"), handlerA);
    }
    EXPECT_EQ(get_xmpp2pb_handler("test_probe_r"), nullptr);
}

}  // namespace
}  // namespace kocore
