// The loopback IM server's login stage end to end: the core's own verify,
// login and logout commands go out over a real socket link, the server answers
// from its account table, and the core's own response readers judge the
// answers. Also the catch-all acknowledgement and the pushes a test can ask
// for (kick-out, user query, batch notification).
#include "AccountBook.h"
#include "IMProtocol/xmpp/BaseResponse.h"
#include "IMProtocol/xmpp/LoginCommand.h"
#include "IMProtocol/xmpp/LoginResponse.h"
#include "IMProtocol/xmpp/LoginVerifyCommand.h"
#include "IMProtocol/xmpp/LoginVerifyResponse.h"
#include "IMProtocol/xmpp/LogoutCommand.h"
#include "IMProtocol/xmpp/UserQueryResponse.h"
#include "ImServer.h"
#include "LoginResponders.h"
#include "RequestAcknowledger.h"
#include "RsaHandshakeServer.h"
#include "ServerPackets.h"
#include "core/LinkProbe.h"
#include "platform/Deployment.h"
#include "wire/IMV1Frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ko::imserver::Account;
using ko::imserver::LoginRecord;

Account account(const std::string& name, const std::string& uid, int verify = 200, int login = 200,
                const std::string& verificationCode = {}) {
    Account a;
    a.account = name;
    a.password = name == "alice" ? "secret" : "pw";
    a.uid = uid;
    a.verify = verify;
    a.login = login;
    a.verificationCode = verificationCode;
    return a;
}

ko::imserver::AccountBook testAccounts() {
    ko::imserver::AccountBook book;
    book.add(account("alice", "10001"));
    book.add(account("carol", "10003", 200, 200, "2468"));
    book.add(account("dave", "10004", Account::kSilence));
    book.add(account("erin", "10005", 200, Account::kSilence));
    for (int code : {402, 404, 405, 411, 484, 487, 488})
        book.add(account("code" + std::to_string(code), std::to_string(code), 200, code));
    return book;
}

class ImServerLoginE2E : public ::testing::Test {
protected:
    ImServerLoginE2E() : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}

    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        responders = ko::imserver::LoginResponders::install(server, testAccounts());
        responders->setClock([] { return int64_t{1700000000}; });
        server.setFallbackResponder(ko::imserver::requestAcknowledger());
        client = std::make_unique<kotest::LinkProbe>(std::vector<int>{server.port()});
        ASSERT_TRUE(client->configured());
        ASSERT_EQ(client->connectAndWait(), "connected:200:0");
    }
    void TearDown() override {
        client.reset();
        server.stop();
    }

    // Sends `text` and parses the next packet the link delivers.
    std::shared_ptr<kocore::BaseResponse> exchange(const std::string& text, long long logId) {
        EXPECT_TRUE(client->send(text, logId));
        const auto data = client->nextData();
        if (!data) return nullptr;
        EXPECT_EQ(data->first, logId);
        return kocore::BaseResponse::parserResponse(data->second.data(),
                                                    static_cast<int>(data->second.size()), data->first);
    }

    kocore::LoginVerifyResponse verify(const std::string& lid) {
        kocore::DataCenter::verifyReq().update([&](kocore::VerifyCodeREQ& r) {
            r.type = "1";
            r.lid = lid;
        });
        kocore::LoginVerifyCommand command;
        const std::string text = command.createCommand();
        const auto answer = exchange(text, 0x1111);
        EXPECT_TRUE(answer);
        if (answer) {
            EXPECT_EQ(answer->seqNum(), static_cast<int32_t>(command.seqNum()));
            EXPECT_EQ(answer->command(), "security");
            EXPECT_EQ(answer->method(), "verify");
            EXPECT_EQ(answer->getHeadValue("type"), "1");
        }
        return kocore::LoginVerifyResponse(answer);
    }

    kocore::LoginResponse login(const std::string& account, const std::string& password,
                                const std::string& vCode = {}) {
        kocore::DataCenter::loginReq().update([&](kocore::LoginREQ& r) {
            r.account = account;
            r.password = password;
            r.v_code = vCode;
        });
        kocore::LoginCommand command;
        const std::string text = command.createCommand();
        const auto answer = exchange(text, 0x2222);
        EXPECT_TRUE(answer);
        if (answer) {
            EXPECT_EQ(answer->seqNum(), static_cast<int32_t>(command.seqNum()));
            EXPECT_EQ(answer->method(), "login");
        }
        return kocore::LoginResponse(answer);
    }

    // A request the fallback acknowledges: when its answer is the next packet,
    // nothing was sent before it.
    void expectNothingBeforeAnAcknowledgement() {
        const auto ack = exchange("probe 1.0 R 99\nmethod:probe\n\r\n", 0x3333);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->command(), "probe");
        EXPECT_EQ(ack->seqNum(), 99);
    }

    ko::imserver::ImServer server;
    std::shared_ptr<ko::imserver::LoginResponders> responders;
    std::unique_ptr<kotest::LinkProbe> client;
};

TEST_F(ImServerLoginE2E, VerifyAndLoginAnswersFollowTheAccountTable) {
    struct Case {
        const char* account;
        const char* password;
        int verifyCode;
        int loginCode;
    };
    const Case cases[] = {
        {"alice", "secret", 200, 200},  {"alice", "wrong", 200, 402}, {"alice", "", 200, 402},
        {"nobody", "secret", 402, 402}, {"code402", "pw", 200, 402},  {"code404", "pw", 200, 404},
        {"code405", "pw", 200, 405},    {"code411", "pw", 200, 411},  {"code484", "pw", 200, 484},
        {"code487", "pw", 200, 487},    {"code488", "pw", 200, 488},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.account) + "/" + c.password);
        const kocore::LoginVerifyResponse v = verify(c.account);
        EXPECT_EQ(v.code(), c.verifyCode);
        if (c.verifyCode == 200) {
            EXPECT_FALSE(v.v_code.empty());  // the client goes straight on to the login
            EXPECT_EQ(v.v_time, "1700000000");
        }
        const kocore::LoginResponse l = login(c.account, c.password);
        EXPECT_EQ(l.code(), c.loginCode);
        EXPECT_EQ(l.imid.empty(), c.loginCode != 200);
        EXPECT_EQ(l.fail_hint.empty(), c.loginCode != 404);
    }
    const auto all = responders->records.all();
    ASSERT_EQ(all.size(), 2 * std::size(cases));
    EXPECT_EQ(all[0].method, "verify");
    EXPECT_EQ(all[0].account, "alice");
    EXPECT_EQ(all[1].method, "login");
    EXPECT_EQ(all[1].code, 200);
}

TEST_F(ImServerLoginE2E, VerificationCodeIsAskedForThenChecked) {
    const kocore::LoginVerifyResponse v = verify("carol");
    EXPECT_EQ(v.code(), 200);
    EXPECT_TRUE(v.v_code.empty());  // the user must type it
    EXPECT_FALSE(v.v_url.empty());
    EXPECT_EQ(login("carol", "pw").code(), 410);
    EXPECT_EQ(login("carol", "pw", "1357").code(), 410);
    EXPECT_EQ(login("carol", "wrong", "2468").code(), 402);
    const kocore::LoginResponse ok = login("carol", "pw", "2468");
    EXPECT_EQ(ok.code(), 200);
    EXPECT_EQ(ok.imid, "10003");
}

TEST_F(ImServerLoginE2E, SuccessCarriesTheUserAndTheLinksSessionForAFastReconnect) {
    const kocore::LoginResponse ok = login("alice", "secret");
    ASSERT_EQ(ok.code(), 200);
    EXPECT_EQ(ok.imid, "10001");
    EXPECT_EQ(ok.account, "alice");
    EXPECT_EQ(ok.server_time, "1700000000");
    for (const std::string* token : {&ok.ztuss, &ok.ptoken, &ok.stoken, &ok.kouss, &ok.acc_token})
        EXPECT_EQ(token->size(), 32u);
    EXPECT_NE(ok.ztuss, ok.kouss);
    const std::string linkSession = kocore::DataCenter::extension().get().sessionIdText();
    EXPECT_EQ(ok.sessionid, linkSession);
    EXPECT_EQ(responders->loggedInAccount(1), "alice");
    const auto record = responders->records.waitUntil([](const LoginRecord& r) { return r.code == 200; });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sessionId, linkSession);

    // The login answer's session id opens the fast path on the next link.
    ASSERT_TRUE(kocore::DataCenter::extension().update(
        [&](kocore::LoginAckExtension& ext) { return ext.setSessionId(ok.sessionid); }));
    EXPECT_EQ(client->connectAndWait(), "connected:200:1");
}

// A frame the client must skip: bounded, but a wrong tag or not a data stage.
std::vector<uint8_t> skippableServerFrame(uint32_t tag, uint32_t ctFlag, const std::string& payload) {
    kocore::IMV1Header h;
    h.nTag = tag;
    h.ctFlag = ctFlag;
    h.setLengths(static_cast<uint32_t>(payload.size()));
    std::vector<uint8_t> bytes(kocore::IMV1Header::kSize);
    h.write(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

TEST_F(ImServerLoginE2E, BadFramesAheadOfTheLoginAnswerAreSkippedAndTheLoginSucceeds) {
    const auto wrongTag = skippableServerFrame(0x58585858, 0x07, "login 1.0 A 1\r\ncode:500\r\n\r\n");
    const auto stage5 = skippableServerFrame(kocore::IMV1Header::kTag, 0x25, std::string(32, 'h'));
    std::vector<uint8_t> both = wrongTag;
    both.insert(both.end(), stage5.begin(), stage5.end());
    ko::imserver::HandshakeScript script = server.script();
    script.aheadOfLoginAnswer = {wrongTag, stage5, both};
    server.setScript(script);

    const kocore::LoginResponse ok = login("alice", "secret");  // the first packet delivered is the answer
    EXPECT_EQ(ok.code(), 200);
    EXPECT_EQ(ok.imid, "10001");
    EXPECT_EQ(responders->loggedInAccount(1), "alice");
    expectNothingBeforeAnAcknowledgement();
    for (const std::string& e : client->probe.events.all()) EXPECT_FALSE(e.starts_with("closed:")) << e;
}

TEST_F(ImServerLoginE2E, SilentAccountsLeaveTheirStepUnanswered) {
    kocore::DataCenter::verifyReq().update([](kocore::VerifyCodeREQ& r) { r.lid = "dave"; });
    kocore::LoginVerifyCommand verifyCommand;
    ASSERT_TRUE(client->send(verifyCommand.createCommand()));
    expectNothingBeforeAnAcknowledgement();

    kocore::DataCenter::loginReq().update([](kocore::LoginREQ& r) {
        r.account = "erin";
        r.password = "pw";
    });
    kocore::LoginCommand loginCommand;
    ASSERT_TRUE(client->send(loginCommand.createCommand()));
    expectNothingBeforeAnAcknowledgement();

    const auto all = responders->records.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].account, "dave");
    EXPECT_EQ(all[0].code, Account::kSilence);
    EXPECT_EQ(all[1].account, "erin");
    EXPECT_EQ(all[1].code, Account::kSilence);
}

TEST_F(ImServerLoginE2E, LogoutIsRecordedWithItsSessionAndNotAnswered) {
    ASSERT_EQ(login("alice", "secret").code(), 200);
    kocore::LogoutCommand logout;
    ASSERT_TRUE(client->send(logout.createCommand()));
    expectNothingBeforeAnAcknowledgement();
    const auto record =
        responders->records.waitUntil([](const LoginRecord& r) { return r.method == "logout"; });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->account, "alice");
    EXPECT_EQ(record->seq, logout.seqNum());
    EXPECT_EQ(record->sessionId, kocore::DataCenter::extension().get().sessionIdText());
    EXPECT_EQ(responders->loggedInAccount(1), "");
}

TEST_F(ImServerLoginE2E, OtherRequestsAreAcknowledgedWithTheirSequenceNumber) {
    const auto ack = exchange("msg 1.0 R 4242\r\nmethod:msg\r\ncontent-length:4\r\n\r\nbody", 0x4444);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->command(), "msg");
    EXPECT_EQ(ack->version(), "1.0");
    EXPECT_EQ(ack->packetType(), "A");
    EXPECT_EQ(ack->seqNum(), 4242);
    EXPECT_EQ(ack->method(), "msg");
    EXPECT_EQ(ack->code(), 200);
    // Neither a notification nor a packet that does not parse is answered.
    ASSERT_TRUE(client->send("msg 1.0 N 7\r\nmethod:msg\r\n\r\n"));
    ASSERT_TRUE(client->send("not a packet"));
    expectNothingBeforeAnAcknowledgement();
}

TEST_F(ImServerLoginE2E, PushesReachTheClientAsItsReadersExpectThem) {
    ASSERT_EQ(server.push(ko::imserver::ServerPackets::kickout("2", "mac", "1")), 1);
    auto data = client->nextData();
    ASSERT_TRUE(data);
    auto kick = kocore::BaseResponse::parserResponse(data->second, data->first);
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->command(), "login");
    EXPECT_EQ(kick->method(), "kickout");
    EXPECT_EQ(kick->packetType(), "N");
    EXPECT_EQ(kick->getHeadValue("reason"), "2");
    EXPECT_EQ(kick->getHeadValue("from_plat"), "mac");
    EXPECT_EQ(kick->getHeadValue("clear_acc"), "1");

    const std::string key = "k\"e&y<1>";
    ASSERT_EQ(server.push(ko::imserver::ServerPackets::userQuery(31, key)), 1);
    data = client->nextData();
    ASSERT_TRUE(data);
    const kocore::UserQueryResponse query(kocore::BaseResponse::parserResponse(data->second, data->first));
    EXPECT_EQ(query.command(), "user");
    EXPECT_EQ(query.method(), "query");
    EXPECT_EQ(query.packetType(), "A");
    EXPECT_EQ(query.seqNum(), 31);
    EXPECT_EQ(query.key, key);

    const std::vector<std::string> entries = {std::string("\x08\x09\x10\x00", 4), "second",
                                              std::string(300, 'x')};
    kocore::IMV1Frame::DataOptions options;
    options.logId = 0x5555;
    ASSERT_EQ(server.push(ko::imserver::ServerPackets::batchNotify(entries), options), 1);
    data = client->nextData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->first, 0x5555);
    const auto batch = kocore::BaseResponse::parserResponse(
        data->second.data(), static_cast<int>(data->second.size()), data->first);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->method(), "batch_notify");
    EXPECT_EQ(batch->packetType(), "N");
    ASSERT_EQ(batch->contentLength(), batch->rawBodyLength());
    std::vector<std::string> split;
    for (int at = 0; at + 4 <= batch->rawBodyLength();) {
        const auto* p = reinterpret_cast<const uint8_t*>(batch->rawBody() + at);
        const int n = p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24;
        split.emplace_back(batch->rawBody() + at + 4, static_cast<std::size_t>(n));
        at += 4 + n;
    }
    EXPECT_EQ(split, entries);
}

TEST_F(ImServerLoginE2E, TheDirectoryKnowsLoggedInConnectionsAndSendsToThemAlone) {
    EXPECT_FALSE(server.users().userOf(1));
    EXPECT_EQ(server.sendToUser("10001", "x 1.0 N 1\r\nmethod:x\r\n\r\n"), 0);  // nobody logged in yet
    ASSERT_EQ(login("alice", "secret").code(), 200);
    const auto entry = server.users().userOf(1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->uid, "10001");
    EXPECT_EQ(entry->account, "alice");
    ASSERT_EQ(server.users().connectionsOf("10001").size(), 1u);
    EXPECT_TRUE(server.users().connectionsOf("10003").empty());

    // The sender itself is left out; the user's own connection gets the packet.
    EXPECT_EQ(server.sendToUser("10001", "user 1.0 N 1\r\nmethod:ping\r\n\r\n", 1), 0);
    EXPECT_EQ(server.sendToUser("10001", "user 1.0 N 2\r\nmethod:ping\r\n\r\n"), 1);
    const auto data = client->nextData();
    ASSERT_TRUE(data);
    const auto pushed = kocore::BaseResponse::parserResponse(data->second, data->first);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->method(), "ping");
    EXPECT_EQ(pushed->seqNum(), 2);
    EXPECT_FALSE(server.sendTo(99, "user 1.0 N 3\r\nmethod:ping\r\n\r\n"));

    // Logging out takes the entry away; so does closing the link.
    kocore::LogoutCommand logout;
    ASSERT_TRUE(client->send(logout.createCommand()));
    expectNothingBeforeAnAcknowledgement();
    EXPECT_FALSE(server.users().userOf(1));
}

TEST_F(ImServerLoginE2E, AClosedConnectionLeavesTheDirectory) {
    ASSERT_EQ(login("alice", "secret").code(), 200);
    ASSERT_TRUE(server.users().userOf(1));
    server.dropConnections();
    ASSERT_TRUE(server.waitForOpenAtMost(0, std::chrono::seconds(10)));
    EXPECT_TRUE(server.users().entries().empty());
}

}  // namespace
