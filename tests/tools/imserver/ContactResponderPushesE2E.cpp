// The contact responder's own pushes behind real links: a second device of a
// user that logs in, and later leaves, is announced to the user's first
// device with "multi_client_notify" listing the devices left.
#include "AccountBook.h"
#include "ContactResponder.h"
#include "IMNetManager/LinkHandshake.h"
#include "ImServer.h"
#include "ListChangeStore.h"
#include "LoginResponders.h"
#include "RawClient.h"
#include "RsaHandshakeServer.h"
#include "core/LinkProbe.h"
#include "platform/Deployment.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string contactPushesMd5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string out;
    char two[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        out += two;
    }
    return out;
}

// Whether `packet` holds `part`, header names and values compared without case.
bool contactPushesHas(std::string packet, std::string part) {
    for (std::string* text : {&packet, &part})
        std::transform(text->begin(), text->end(), text->begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return packet.find(part) != std::string::npos;
}

class ContactResponderPushesE2E : public ::testing::Test {
protected:
    ContactResponderPushesE2E()
        : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}

    void SetUp() override {
        ko::imserver::AccountBook book;
        ko::imserver::Account alice;
        alice.account = "alice";
        alice.password = "secret";
        alice.uid = "10001";
        book.add(alice);
        ko::imserver::LoginResponders::install(server, book);
        ko::imserver::ContactResponder::install(server, contacts);
        const int port = server.start();
        ASSERT_NE(port, 0);
        // The first device: the core's link (connection 1), logged in for real.
        first = std::make_unique<kotest::LinkProbe>(std::vector<int>{port});
        ASSERT_EQ(first->connectAndWait(), "connected:200:0");
        const std::string body = "<login><user account=\"alice\" password=\"" +
                                 contactPushesMd5(contactPushesMd5("secret")) +
                                 "\" device_id=\"mac-a\"/></login>";
        ASSERT_TRUE(first->send("login 1.0 R 1\r\nmethod:login\r\nContent-Length:" +
                                std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" + body));
        const auto answer = first->nextData();
        ASSERT_TRUE(answer);
        ASSERT_TRUE(contactPushesHas(answer->second, "login 1.0 A 1")) << answer->second;
        ASSERT_EQ(server.users().connectionsOf("10001").size(), 1U);
    }
    void TearDown() override {
        first.reset();
        server.stop();
    }

    ko::imserver::ImServer server;
    std::shared_ptr<ko::imserver::ContactResponder> contacts =
        std::make_shared<ko::imserver::ContactResponder>();
    std::unique_ptr<kotest::LinkProbe> first;
};

TEST_F(ContactResponderPushesE2E, AnotherDevicesLoginAndLeavingReachTheFirstDevice) {
    const int port = server.port();
    // The second device: a plain socket past S1/S2 (connection 2). Its login
    // lands in the directory the way the login responder puts it there.
    boost::asio::io_context io;
    auto second = std::make_unique<kotest::RawClient>(io, port);
    const kocore::FrameBytes s1 = kocore::LinkHandshake::buildS1({}, {"127.0.0.1", port});
    boost::asio::write(second->socket, boost::asio::buffer(s1.bytes().data(), s1.size));
    second->readFrame();
    server.users().add({2, "10001", "alice", "linux-b"});

    // The first device's own login was news to nobody: the next push names both.
    const auto joined = first->nextData();
    ASSERT_TRUE(joined);
    EXPECT_TRUE(contactPushesHas(joined->second, "method:multi_client_notify")) << joined->second;
    EXPECT_TRUE(contactPushesHas(joined->second, "device=\"mac-a\"")) << joined->second;
    EXPECT_TRUE(contactPushesHas(joined->second, "device=\"linux-b\"")) << joined->second;

    // The second device's connection closes: the first hears it has gone.
    second.reset();
    const auto left = first->nextData();
    ASSERT_TRUE(left);
    EXPECT_TRUE(contactPushesHas(left->second, "method:multi_client_notify")) << left->second;
    EXPECT_TRUE(contactPushesHas(left->second, "device=\"mac-a\"")) << left->second;
    EXPECT_FALSE(contactPushesHas(left->second, "linux-b")) << left->second;
    EXPECT_EQ(server.users().connectionsOf("10001").size(), 1U);
}

TEST_F(ContactResponderPushesE2E, ARemarkNameSetIsStoredAndPushedToTheSettersDevices) {
    const std::string body =
        "<contacts><contact imid=\"10002\" biz_id=\"1\" biz_type=\"1\" biz_data=\"Bobby\"/></contacts>";
    const auto set = [&](const std::string& opType, const std::string& text) {
        return first->send("contact 1.0 R 7\r\nmethod:set\r\nuid:10001\r\nop_type:" + opType +
                           "\r\nContent-Length:" + std::to_string(text.size()) +
                           "\r\nContent-Type:text\r\n\r\n" + text);
    };
    ASSERT_TRUE(set("1", body));
    const auto answer = first->nextData();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(contactPushesHas(answer->second, "contact 1.0 A 7")) << answer->second;
    EXPECT_TRUE(contactPushesHas(answer->second, "code:200")) << answer->second;
    const auto notice = first->nextData();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(contactPushesHas(notice->second, "method:set_notify")) << notice->second;
    EXPECT_TRUE(contactPushesHas(notice->second, "op_type:1")) << notice->second;
    EXPECT_TRUE(contactPushesHas(notice->second, "<contacts uid=\"10001\"><contact imid=\"10002\""))
        << notice->second;
    EXPECT_TRUE(contactPushesHas(notice->second, "biz_data=\"Bobby\"")) << notice->second;
    ASSERT_EQ(contacts->remarksOf("10001").count("10002"), 1U);
    EXPECT_EQ(contacts->remarksOf("10001").at("10002").at("biz_data"), "Bobby");

    // An unknown op type and a body that does not read are refused; the remark stays.
    for (const auto& [opType, text] :
         std::vector<std::pair<std::string, std::string>>{{"7", body}, {"1", "<contacts"}}) {
        ASSERT_TRUE(set(opType, text));
        const auto refused = first->nextData();
        ASSERT_TRUE(refused);
        EXPECT_TRUE(contactPushesHas(refused->second, "code:400")) << opType << ": " << refused->second;
    }
    EXPECT_EQ(contacts->remarksOf("10001").at("10002").at("biz_data"), "Bobby");

    ASSERT_TRUE(set("2", body));
    ASSERT_TRUE(first->nextData());
    const auto deleted = first->nextData();
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(contactPushesHas(deleted->second, "op_type:2")) << deleted->second;
    EXPECT_TRUE(contacts->remarksOf("10001").empty());
}

TEST_F(ContactResponderPushesE2E, EndpointRefreshAndTestNoticesReachLoggedInDevices) {
    EXPECT_EQ(contacts->pushEndpointRefresh(server), 1);
    const auto refresh = first->nextData();
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(contactPushesHas(refresh->second, "kodns 1.0 N")) << refresh->second;
    EXPECT_TRUE(contactPushesHas(refresh->second, "method:refresh_notify")) << refresh->second;

    EXPECT_EQ(contacts->pushEndpointTests(server, R"({"testTasks":[{"id":3}]})"), 1);
    const auto tests = first->nextData();
    ASSERT_TRUE(tests);
    EXPECT_TRUE(contactPushesHas(tests->second, "method:test_notify")) << tests->second;
    EXPECT_TRUE(contactPushesHas(tests->second, "\r\n\r\n{\"testTasks\":[{\"id\":3}]}")) << tests->second;
}

// The list-change store behind the link: a logged-in user's operation list
// is answered; a query it does not serve goes on to the responder before it.
TEST_F(ContactResponderPushesE2E, ListChangeQueriesOfALoggedInUserAreAnsweredOnTheLink) {
    auto passedOn = std::make_shared<kotest::RecordLog<std::string>>();
    server.setResponder(
        "query", [passedOn](ko::imserver::ImServerConnection&, const ko::imserver::ReceivedFrame& frame) {
            passedOn->add(frame.packet);
        });
    auto lists = std::make_shared<ko::imserver::ListChangeStore>();
    lists->setOpList("10001", {77, {{{"op_uid", "5"}, {"chat_id", "9"}}}});
    ko::imserver::ListChangeStore::install(server, lists);

    ASSERT_TRUE(
        first->send("query 2.0 R 8\r\nmethod:get_op_list\r\nlist_type:1\r\nstart:0\r\npage_size:10\r\n\r\n"));
    const auto answer = first->nextData();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(contactPushesHas(answer->second, "query 2.0 A 8")) << answer->second;
    EXPECT_TRUE(contactPushesHas(answer->second, "timestamp:77")) << answer->second;
    EXPECT_TRUE(contactPushesHas(answer->second, "<op_set><op op_uid=\"5\" chat_id=\"9\"/></op_set>"))
        << answer->second;

    ASSERT_TRUE(first->send("query 1.0 R 9\r\nmethod:get_offline_msg\r\n\r\n"));
    const auto other = passedOn->waitFor(1);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->rfind("query 1.0 R 9", 0), 0U) << *other;
    EXPECT_EQ(passedOn->count(), 1U);  // the operation list was the store's alone
}

}  // namespace
