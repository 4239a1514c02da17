// The loopback server's "file" responder and its store of common lists, asked
// in memory: what each request is answered with and what is forwarded.
#include "FileResponder.h"
#include "UserResponder.h"

#include <gtest/gtest.h>

namespace {

using ko::imserver::FileResponder;
using ko::imserver::UserResponder;

std::string fileListsRequest(const std::string& command, const std::string& method,
                             const std::vector<std::string>& headers, const std::string& body) {
    std::string text = command + " 3.0 R 12\r\nmethod:" + method + "\r\n";
    for (const auto& header : headers) text += header + "\r\n";
    if (!body.empty()) text += "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n";
    return text + "\r\n" + body;
}

bool fileListsHas(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(FileResponderTest, EachSignalIsAcknowledgedAndForwardedToTheReceiver) {
    struct Row {
        std::string method;
        std::vector<std::string> headers;
        std::string body;
        std::vector<std::string> forwarded;  // parts of the notice
    };
    const std::vector<Row> rows = {
        {"send",
         {"from:1", "to:2"},
         R"(<file_transfer fid="f" size="3"/>)",
         {"file 3.0 N 0\r\n", "method:send_notify\r\n", "from:1\r\n", "to:2\r\n",
          R"(<file_transfer fid="f" size="3"/>)"}},
        {"send_ack",
         {"from:2", "to:1", "type:reject"},
         R"(<file_transfer fid="f"/>)",
         {"method:send_ack_notify\r\n", "type:reject\r\n", R"(fid="f")"}},
        {"cancel", {"from:1", "to:2", "fid:f"}, "", {"method:cancel_notify\r\n", "fid:f\r\n"}},
    };
    FileResponder responder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        const auto outcome = responder.answer(fileListsRequest("file", row.method, row.headers, row.body));
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(fileListsHas(outcome->answer, "file 3.0 A 12\r\n")) << outcome->answer;
        EXPECT_TRUE(fileListsHas(outcome->answer, "code:200")) << outcome->answer;
        ASSERT_TRUE(outcome->notice);
        for (const auto& part : row.forwarded)
            EXPECT_TRUE(fileListsHas(*outcome->notice, part)) << *outcome->notice;
    }
    EXPECT_EQ(responder.answer(fileListsRequest("file", "move", {}, ""))->notice, std::nullopt);
    EXPECT_FALSE(responder.answer(fileListsRequest("user", "send", {}, "")));
    EXPECT_FALSE(responder.answer("garbage"));
    EXPECT_EQ(responder.methods(), (std::vector<std::string>{"send", "send_ack", "cancel", "move"}));
}

TEST(UserResponderListsTest, ChangesBumpTheFlagAndSyncShowsTheList) {
    UserResponder responder;
    const auto ask = [&](const std::string& method, const std::string& body) {
        return responder.answerList("7", fileListsRequest("user", method, {"uid:7"}, body));
    };
    auto outcome = ask("list_append", R"(<list list_type="2"><item unique_id="a" insert_pos="-1" data="A"/>)"
                                      R"(<item unique_id="b" insert_pos="0" data="B"/></list>)");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(fileListsHas(outcome->answer, R"(<item unique_id="b" id="2" code="200"/>)"))
        << outcome->answer;
    ASSERT_TRUE(outcome->notice);
    EXPECT_TRUE(fileListsHas(*outcome->notice, "method:list_change")) << *outcome->notice;
    EXPECT_TRUE(fileListsHas(*outcome->notice, R"(<list list_type="2" flag="1"/>)")) << *outcome->notice;

    ASSERT_TRUE(ask("list_item_modify", R"(<list list_type="2"><item id="1" data="A2"/></list>)"));
    ASSERT_TRUE(ask("list_item_delete", R"(<list list_type="2"><item id="2"/><item id="99"/></list>)"));
    outcome = ask("list_sync", R"(<list list_type="2" local_timestamp="0"/>)");
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->notice);
    EXPECT_TRUE(fileListsHas(outcome->answer, R"(flag="3" timestamp="3" mode="full")")) << outcome->answer;
    EXPECT_TRUE(fileListsHas(outcome->answer, R"(<sequence list="1"/>)")) << outcome->answer;
    EXPECT_TRUE(fileListsHas(outcome->answer, R"(<item unique_id="a" id="1" data="A2"/>)"))
        << outcome->answer;

    // Another user and another list type are kept apart.
    EXPECT_TRUE(responder.commonList("8", 2).entries.empty());
    EXPECT_TRUE(responder.commonList("7", 4).entries.empty());

    outcome = ask("list_append", "<notalist/>");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(fileListsHas(outcome->answer, "code:400")) << outcome->answer;
    EXPECT_FALSE(outcome->notice);
    EXPECT_FALSE(responder.answerList("7", fileListsRequest("user", "set", {}, "")));
}

}  // namespace
