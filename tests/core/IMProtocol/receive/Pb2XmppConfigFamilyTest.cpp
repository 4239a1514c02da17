// The config family: an answer without `config`, an empty `config` with its
// two elements that always exist, a lone settings group, a present false
// bool and a 64-bit file size, and the request's header parameters.
#include "core/Pb2XmppFamilyFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ack = FamilyConfig::GetDynamicConfigAck;

std::string configPacket(const std::string& kind, const std::string& params, const std::string& body) {
    return kotest::expectedPacket("config 1.0 " + kind + " 7", params, body);
}

ZTIMProtocol answer(const std::function<void(Ack&)>& fill) {
    return kotest::familyEnvelope<Ack>(ZTIMProtocol::CONFIG, FamilyConfig::GET_DYNAMIC_CONFIG_ACK, fill);
}

TEST(Pb2XmppConfigFamilyTest, Packets) {
    struct Case {
        const char* label;
        ZTIMProtocol envelope;
        std::string packet;
    };
    const std::vector<Case> cases = {
        {"the request: uid and ctag",
         kotest::familyEnvelope<FamilyConfig::GetDynamicConfigReq>(ZTIMProtocol::CONFIG,
                                                                   FamilyConfig::GET_DYNAMIC_CONFIG_REQ,
                                                                   [](auto& m) {
                                                                       m.mutable_header()->set_uid(10001);
                                                                       m.mutable_header()->set_ctag("");
                                                                   }),
         configPacket("R", "ctag:\r\nmethod:get_dynamic_config\r\nuid:10001\r\n", "")},
        {"no config: header parameters only", answer([](Ack& m) {
             m.mutable_header()->set_code(304);
             m.mutable_header()->set_ctag("v7");
         }),
         configPacket("A", "code:304\r\nctag:v7\r\nmethod:get_dynamic_config\r\n", "")},
        {"an empty config: media and menuConfig, empty", answer([](Ack& m) { m.mutable_config(); }),
         configPacket("A", "method:get_dynamic_config\r\n",
                      "<config>\n    <media />\n    <menuConfig />\n</config>\n")},
        {"only groupfile, with a 64-bit size", answer([](Ack& m) {
             m.mutable_config()->mutable_groupfile()->set_switch_(1);
             m.mutable_config()->mutable_groupfile()->set_max_file_size(5242880000ull);
         }),
         configPacket("A", "method:get_dynamic_config\r\n",
                      "<config>\n    <media />\n    <menuConfig />\n"
                      "    <groupfile switch=\"1\" max_file_size=\"5242880000\" />\n</config>\n")},
        {"visible present and false; an empty media group still holds its forward", answer([](Ack& m) {
             m.mutable_config()->mutable_voiceconfig()->set_visible(false);
             m.mutable_config()->mutable_media();
             m.mutable_config()->mutable_menuconfig()->set_url("https://example.test/a?b=1&c=2");
         }),
         configPacket("A", "method:get_dynamic_config\r\n",
                      "<config>\n    <media>\n        <forward />\n    </media>\n    <menuConfig>\n"
                      "        <menu url=\"https://example.test/a?b=1&amp;c=2\" />\n    </menuConfig>\n"
                      "    <voiceconfig visible=\"false\" />\n</config>\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const kotest::FamilyPacket out = kotest::convertFamily(c.envelope);
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.text, c.packet);
    }
}

}  // namespace
