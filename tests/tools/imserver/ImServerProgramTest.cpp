// The ko-imserver program end to end: started as a process, it prints its
// port, writes the settings a client needs, and a real socket link pointed at
// it through those settings logs in; commands on its standard input push to
// the client. Bad files and options end it with a clear error and exit code.
#include "IMNetManager/LinkHandshake.h"
#include "IMProtocol/xmpp/BaseResponse.h"
#include "IMProtocol/xmpp/LoginCommand.h"
#include "IMProtocol/xmpp/LoginResponse.h"
#include "RawClient.h"
#include "RsaHandshakeServer.h"
#include "core/LinkProbe.h"
#include "platform/Deployment.h"
#include "support/TestEnvironment.h"
#include "support/Waiters.h"
#include "tools/ToolProcess.h"
#include "wire/IMRSA.h"
#include "wire/IMV1Frame.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = kotest::buildPath("tools/imserver/ko-imserver");
const std::string kSampleAccounts = kotest::sourcePath("tools/imserver/sample-accounts.json");
const std::string kTestKeys = kotest::sourcePath("tests/data/deployment.json");

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program with pipes on its standard streams.
class ServerProcess : public kotest::ToolProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& args) : ToolProcess(kProgram, args) {}
};

TEST(ImServerProgramE2E, AClientPointedAtItThroughTheWrittenSettingsLogsIn) {
    const fs::path out = kotest::dataRoot() / "client";
    ServerProcess server({"--config", kSampleAccounts, "--keys", kTestKeys, "--out", out.string()});
    ASSERT_TRUE(server.started());
    const auto portLine = server.readLine();
    ASSERT_TRUE(portLine) << server.errorText();
    const int port = std::stoi(*portLine);
    ASSERT_GT(port, 0);

    // The settings trust the key set it was given and nothing private.
    const ko::Deployment written = ko::Deployment::fromFile(out / "deployment.json");
    EXPECT_FALSE(written.find("test_imserver"));
    const kocore::IMRSAKeys trusted = kocore::IMRSAKeys::fromDeployment(written);
    const kocore::IMRSAKeys expected = kocore::IMRSAKeys::fromDeployment(ko::Deployment::instance());
    for (std::size_t i = 0; i < trusted.rootKeys.size(); ++i) {
        EXPECT_EQ(trusted.rootKeys[i], expected.rootKeys[i]);
        const std::string der = readFile(out / ("rsa_root_" + std::to_string(i) + ".der"));
        EXPECT_EQ(std::vector<uint8_t>(der.begin(), der.end()), expected.rootKeys[i]);
    }
    EXPECT_EQ(trusted.publicAccountKey, expected.publicAccountKey);
    EXPECT_EQ(written.string("kocore.log_key"), ko::Deployment::instance().string("kocore.log_key"));

    // The link reads its addresses from the written core configuration.
    kotest::LinkProbe client(readFile(out / "kocore.cfg"));
    ASSERT_TRUE(client.configured());
    ASSERT_EQ(client.connectAndWait(), "connected:200:0");
    EXPECT_EQ(client.link->snapshot().port, port);

    kocore::DataCenter::loginReq().update([](kocore::LoginREQ& r) {
        r.account = "alice";
        r.password = "secret";
    });
    kocore::LoginCommand login;
    ASSERT_TRUE(client.send(login.createCommand(), 0x77));
    auto data = client.nextData();
    ASSERT_TRUE(data);
    const kocore::LoginResponse answer(kocore::BaseResponse::parserResponse(data->second, data->first));
    EXPECT_EQ(answer.code(), 200);
    EXPECT_EQ(answer.imid, "10001");
    EXPECT_EQ(answer.seqNum(), static_cast<int32_t>(login.seqNum()));

    server.command("kickout 7");
    EXPECT_EQ(server.readLine(), "pushed 1");
    data = client.nextData();
    ASSERT_TRUE(data);
    const auto kick = kocore::BaseResponse::parserResponse(data->second, data->first);
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->method(), "kickout");
    EXPECT_EQ(kick->getHeadValue("reason"), "7");

    EXPECT_EQ(server.terminate(), 0);
}

// Plays S1 by hand and judges the S2 the program answers with.
kocore::LinkHandshake::S2Outcome s2Outcome(int port, const kocore::IMRSAKeys& keys) {
    boost::asio::io_context io;
    kotest::RawClient client(io, port);
    const kocore::FrameBytes s1 = kocore::LinkHandshake::buildS1({}, {"127.0.0.1", port});
    boost::asio::write(client.socket, boost::asio::buffer(s1.bytes().data(), s1.size));
    const std::vector<uint8_t> frame = client.readFrame();
    kocore::IMRSA rsa(keys);
    kocore::LinkHandshake handshake(rsa);
    kocore::FrameBytes s3;
    return handshake.handleS2Data(frame, &s3);
}

TEST(ImServerProgramE2E, AFreshKeySetIsTrustedOnlyThroughItsOwnSettings) {
    const fs::path out = kotest::dataRoot() / "fresh";
    ServerProcess server({"--out", out.string(), "--port", "0", "--port", "0"});
    const auto portLine = server.readLine();
    ASSERT_TRUE(portLine) << server.errorText();
    std::istringstream ports(*portLine);
    int first = 0, second = 0;
    ports >> first >> second;
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_NE(readFile(out / "kocore.cfg").find("\"" + std::to_string(second) + "\""), std::string::npos);

    const auto own = kocore::IMRSAKeys::fromDeployment(ko::Deployment::fromFile(out / "deployment.json"));
    const auto other = kocore::IMRSAKeys::fromDeployment(ko::Deployment::instance());
    EXPECT_EQ(s2Outcome(first, own), kocore::LinkHandshake::S2Outcome::kSendS3);
    EXPECT_EQ(s2Outcome(second, own), kocore::LinkHandshake::S2Outcome::kSendS3);
    EXPECT_EQ(s2Outcome(first, other), kocore::LinkHandshake::S2Outcome::kFailed);
    EXPECT_EQ(server.terminate(), 0);
}

TEST(ImServerProgramE2E, BadInputEndsItWithAClearErrorAndTouchesNothing) {
    const fs::path dir = kotest::dataRoot() / "bad";
    fs::create_directories(dir);
    const std::string brokenAccounts = R"({"accounts": [{"account": "a", "password": "p"}]})";
    std::ofstream(dir / "accounts.json") << brokenAccounts;
    std::string keys = readFile(kTestKeys);
    const std::size_t at = keys.find("\"rsa_root_private_keys\"");
    ASSERT_NE(at, std::string::npos);
    keys.replace(keys.find("MII", at), 3, "M!I");  // the first root key no longer Base64
    std::ofstream(dir / "keys.json") << keys;
    std::ofstream(dir / "notjson.json") << "keys";
    std::ofstream(dir / "file") << "x";
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor busy(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string busyPort = std::to_string(busy.local_endpoint().port());

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string mentions;
    };
    const Case cases[] = {
        {{"--config", (dir / "accounts.json").string()}, 1, "accounts.json: account 1: \"uid\" missing"},
        {{"--config", (dir / "none.json").string()}, 1, "none.json: cannot be read"},
        {{"--keys", (dir / "keys.json").string()}, 1, "root key 0: not Base64"},
        {{"--keys", (dir / "notjson.json").string()}, 1, "notjson.json: not a JSON object"},
        {{"--keys", (dir / "accounts.json").string()}, 1, "\"rsa_root_private_keys\""},
        {{"--port", busyPort}, 1, "port " + busyPort},
        {{"--out", (dir / "file" / "sub").string()}, 1, "sub"},
        {{"--port", "70000"}, 2, "not a port number"},
        {{"--verbose", "1"}, 2, "--verbose: unknown option"},
        {{"--config"}, 2, "missing value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.mentions);
        ServerProcess server(c.args);
        ASSERT_TRUE(server.started());
        EXPECT_EQ(server.wait(), c.status);
        EXPECT_NE(server.errorText().find(c.mentions), std::string::npos) << server.errorText();
        EXPECT_EQ(server.outputText().find_first_of("0123456789"), std::string::npos) << server.outputText();
    }
    EXPECT_EQ(readFile(dir / "accounts.json"), brokenAccounts);
    EXPECT_EQ(readFile(dir / "keys.json"), keys);
}

// Out of descriptors, the program keeps its pending connections waiting and
// accepts again once some close: a later client logs in.
TEST(ImServerProgramE2E, AfterRunningOutOfDescriptorsItAcceptsAgain) {
    const fs::path out = kotest::dataRoot() / "descriptors";
    ServerProcess server({"--config", kSampleAccounts, "--keys", kTestKeys, "--out", out.string()});
    const auto portLine = server.readLine();
    ASSERT_TRUE(portLine) << server.errorText();
    const int port = std::stoi(*portLine);
    const rlimit few{40, 40};
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &few, nullptr), 0);

    // More connections than it has descriptors for: the rest wait in the backlog.
    boost::asio::io_context io;
    std::vector<boost::asio::ip::tcp::socket> crowd;
    for (int i = 0; i < 80; ++i) {
        crowd.emplace_back(io);
        crowd.back().connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    }
    const auto reported = server.readErrorLine();
    ASSERT_TRUE(reported);
    EXPECT_NE(reported->find("accept on port " + std::to_string(port) + " failed: Too many open files"),
              std::string::npos)
        << *reported;
    EXPECT_NE(reported->find("accepting again in"), std::string::npos) << *reported;
    crowd.clear();

    kotest::LinkProbe client(readFile(out / "kocore.cfg"));
    ASSERT_EQ(client.connectAndWait(), "connected:200:0");
    kocore::DataCenter::loginReq().update([](kocore::LoginREQ& r) {
        r.account = "alice";
        r.password = "secret";
    });
    kocore::LoginCommand login;
    ASSERT_TRUE(client.send(login.createCommand(), 0x78));
    const auto data = client.nextData();
    ASSERT_TRUE(data);
    const kocore::LoginResponse answer(kocore::BaseResponse::parserResponse(data->second, data->first));
    EXPECT_EQ(answer.code(), 200);
    EXPECT_EQ(server.terminate(), 0);
}

// Load settings out of range are wrong usage, named in the message.
TEST(ImServerProgramE2E, LoadSettingsOutOfRangeAreRefused) {
    const std::vector<std::string> bad[] = {
        {"--io-threads", "0"},
        {"--max-connections", "many"},
        {"--idle-timeout", "-1"},
        {"--ready-keys", "99999"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.front() + " " + args.back());
        ServerProcess server(args);
        ASSERT_TRUE(server.started());
        EXPECT_EQ(server.wait(), 2);
        EXPECT_NE(server.errorText().find(args.front() + " " + args.back() + ": not a whole number"),
                  std::string::npos)
            << server.errorText();
        EXPECT_TRUE(server.outputText().empty()) << server.outputText();
    }
}

}  // namespace
