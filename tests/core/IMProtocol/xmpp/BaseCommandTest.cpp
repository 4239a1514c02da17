#include "IMProtocol/xmpp/BaseCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A command whose headers and body the test chooses.
class ProbeCommand : public kocore::BaseCommand {
public:
    ProbeCommand(std::string method, std::vector<std::pair<std::string, std::string>> heads, std::string body)
        : BaseCommand("probe", std::move(method), "2.5"),
          m_heads(std::move(heads)),
          m_bodyText(std::move(body)) {}

protected:
    std::string createCommandBody() override { return m_bodyText; }
    void setCommandHead() override {
        for (const auto& [key, value] : m_heads) addCommandHead(key, value);
    }

private:
    std::vector<std::pair<std::string, std::string>> m_heads;
    std::string m_bodyText;
};

std::string firstLine(unsigned seq) {
    return "probe 2.5 R " + std::to_string(seq) + "\n";
}

TEST(BaseCommandTest, WritesTheRequestTextByteForByte) {
    struct Case {
        const char* name;
        std::string method;
        std::vector<std::pair<std::string, std::string>> heads;
        std::string body;
        std::string afterFirstLine;
    };
    const std::string body = "<x a=\"\xc3\xa9\"/>";  // 11 bytes, 10 characters
    const Case cases[] = {
        {"empty body: no content lines", "m", {{"b", "2"}}, "", "method:m\nb:2\n\r\n"},
        {"body: byte length and type",
         "m",
         {},
         body,
         "method:m\ncontent-length:11\ncontent-type:text\n\r\n" + body},
        {"no method line", "", {{"k", "v"}}, "", "k:v\n\r\n"},
        {"sorted by key in byte order, first value kept",
         "m",
         {{"v_url", "1"}, {"Zed", "2"}, {"vcode_mode", "3"}, {"v_url", "4"}, {"a", ""}},
         "",
         "method:m\nZed:2\na:\nv_url:1\nvcode_mode:3\n\r\n"},
        {"line breaks cannot add header lines",
         "m",
         {{"lid", "bob\r\ntype:admin"}},
         "",
         "method:m\nlid:bobtype:admin\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeCommand command(c.method, c.heads, c.body);
        const std::string text = command.createCommand();
        EXPECT_EQ(text, firstLine(command.seqNum()) + c.afterFirstLine);
        EXPECT_EQ(command.body(), c.body);
    }
}

TEST(BaseCommandTest, EachCommandTakesTheNextSequenceNumber) {
    ProbeCommand first("m", {}, "");
    ProbeCommand second("m", {}, "");
    first.createCommand();
    second.createCommand();
    EXPECT_EQ(second.seqNum(), first.seqNum() + 1);
}

}  // namespace
