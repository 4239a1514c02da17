// The ko-httpemu program: started as a process it prints its ports and the
// test authority's file on one line, answers on those ports, and ends with
// status 0 on SIGTERM.
#include "HttpEngineTestSupport.h"
#include "platform/http/HttpEngine.h"
#include "support/TestEnvironment.h"
#include "tools/ToolProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace ko::http {
namespace {

TEST(HttpEmuProgramE2E, PrintsItsPortsAndServesUntilTerminated) {
    kotest::ToolProcess program(kotest::buildPath("tools/httpemu/ko-httpemu"), {});
    ASSERT_TRUE(program.started());
    const auto line = program.readLine();
    ASSERT_TRUE(line) << program.errorText();
    const auto ports = nlohmann::json::parse(*line);
    const std::string caFile = ports.at("caFile");
    EXPECT_TRUE(std::filesystem::exists(caFile));

    auto engine = HttpEngine::create();
    auto queue = SerialQueue::create("HttpEmuProgramE2E");
    auto body = std::make_shared<testing::MemoryTestStream>();
    testing::TransferRecorder recorder;
    URLRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(ports.at("https").get<int>()) + "/sized?bytes=26";
    TransferSettings settings;
    settings.serviceHost = ports.at("serviceHost");
    settings.caFile = caFile;
    settings.proxy = "127.0.0.1:" + std::to_string(ports.at("proxy").get<int>());
    engine->start(request, settings, body, queue, recorder.handlers());
    const Error error = recorder.waitDone();
    EXPECT_FALSE(error) << error.describe();
    EXPECT_EQ(body->data(), "abcdefghijklmnopqrstuvwxyz");

    EXPECT_EQ(program.terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(caFile));  // its working folder goes with it
}

}  // namespace
}  // namespace ko::http
