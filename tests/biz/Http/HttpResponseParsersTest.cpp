#include "Biz/Http/HttpResponseFileParser.h"
#include "Biz/Http/HttpResponseJSONParser.h"
#include "Biz/Http/HttpResponseMemoryParser.h"
#include "Biz/Http/URLResponseWrapper.h"
#include "platform/Exception.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using ko::HttpResultData;
using Json = nlohmann::ordered_json;
using Status = ko::http::OutputStream::Status;

// Writes the bytes the way the request operation does: open, write, keep open.
void parsersTestDeliver(ko::IHttpResponseParser& parser, const std::string& bytes) {
    const auto stream = parser.outputStream();
    stream->open();
    ASSERT_EQ(stream->status(), Status::Open);
    ASSERT_EQ(stream->write(bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
}

int parsersTestBodyLines(const kotest::LogCapture& capture, std::string* last = nullptr) {
    int count = 0;
    for (const auto& line : capture.lines()) {
        if (line.message.find("dohttp: body= ") == std::string::npos) continue;
        ++count;
        if (last) *last = line.message;
    }
    return count;
}

std::string parsersTestRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path parsersTestFile(const std::string& name, const std::string& content) {
    const fs::path dir = kotest::dataRoot() / "HttpResponseParsersTest";
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

TEST(HttpResponseParsersTest, MemoryParserAnswersTheBytesAndLogsOnlyShortBodies) {
    struct Case {
        std::size_t size;
        int lines;
    };
    for (const Case c : {Case{0, 1}, Case{199, 1}, Case{200, 0}}) {
        SCOPED_TRACE(c.size);
        kotest::LogCapture capture;
        ko::HttpResponseMemoryParser parser;
        const std::string body(c.size, 'b');
        if (!body.empty()) parsersTestDeliver(parser, body);
        const HttpResultData result = parser.parseHttpResponse(std::nullopt, ko::Error("x", 1));
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), body);
        EXPECT_EQ(parsersTestBodyLines(capture), c.lines);
    }
}

TEST(HttpResponseParsersTest, MemoryParserBodyLineHidesSecrets) {
    kotest::LogCapture capture;
    ko::HttpResponseMemoryParser parser;
    parsersTestDeliver(parser, R"({"uid":5,"access_token":"T0K3N","userPassword":"pw!"})");
    parser.parseHttpResponse(std::nullopt, {});
    std::string line;
    ASSERT_EQ(parsersTestBodyLines(capture, &line), 1);
    EXPECT_EQ(line.find("T0K3N"), std::string::npos) << line;
    EXPECT_EQ(line.find("pw!"), std::string::npos) << line;
    EXPECT_NE(line.find("\"uid\":5"), std::string::npos) << line;
}

// A failed attempt closes the stream; the retry gets an empty writable one
// and the result holds only what the retry wrote.
TEST(HttpResponseParsersTest, MemoryParserGivesARetryAFreshStream) {
    ko::HttpResponseMemoryParser parser;
    parsersTestDeliver(parser, "partial");
    const auto first = parser.outputStream();
    EXPECT_EQ(parser.outputStream(), first);  // still open: the same stream
    first->close();
    const auto second = parser.outputStream();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->status(), Status::NotOpen);
    parsersTestDeliver(parser, "whole");
    EXPECT_EQ(std::get<std::string>(parser.parseHttpResponse(std::nullopt, {})), "whole");
}

TEST(HttpResponseParsersTest, JsonParserAnswersObjectsOnlyAndRaisesOnBadText) {
    struct Case {
        const char* name;
        std::string body;
        bool throws;
        Json expected;  // null: no result
    };
    const Case cases[] = {
        {"object", R"({"b":1,"a":[true,null]})", false, Json::parse(R"({"b":1,"a":[true,null]})")},
        {"array", "[1,2]", false, nullptr},
        {"number", "5", false, nullptr},
        {"empty", "", true, nullptr},
        {"malformed", R"({"token":"secret-value",)", true, nullptr},
        {"trailing text", "{} x", true, nullptr},
        {"too deep", std::string(600, '[') + std::string(600, ']'), true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ko::HttpResponseJSONParser parser;
        if (!c.body.empty()) parsersTestDeliver(parser, c.body);
        if (c.throws) {
            try {
                parser.parseHttpResponse(std::nullopt, {});
                ADD_FAILURE() << "no exception";
            } catch (const ko::Exception& e) {
                EXPECT_EQ(e.name(), "JSONParsingException");
                EXPECT_EQ(e.rawError().domain, ko::HttpResponseJSONParser::kErrorDomain);
                EXPECT_EQ(e.rawError().code, ko::HttpResponseJSONParser::kErrorCode);
                EXPECT_NE(e.reason().find("Error code 3840"), std::string::npos) << e.reason();
                EXPECT_EQ(e.reason().find("secret-value"), std::string::npos) << e.reason();
            }
            continue;
        }
        const HttpResultData result = parser.parseHttpResponse(std::nullopt, {});
        if (c.expected.is_null()) {
            EXPECT_TRUE(std::holds_alternative<std::monostate>(result));
        } else {
            ASSERT_TRUE(std::holds_alternative<Json>(result));
            EXPECT_EQ(std::get<Json>(result).dump(), c.expected.dump());  // order kept
        }
    }
}

// The append setting in force when the stream opens decides: a change before
// the first byte takes effect, one after the stream opened does not.
TEST(HttpResponseParsersTest, FileParserAppendsOrTruncates) {
    struct Case {
        const char* name;
        bool append;
        std::optional<bool> updateBeforeOpen;
        std::optional<bool> updateAfterOpen;
        const char* expected;
    };
    const Case cases[] = {
        {"truncate", false, std::nullopt, std::nullopt, "new"},
        {"append", true, std::nullopt, std::nullopt, "old-new"},
        {"append, told not to before opening", true, false, std::nullopt, "new"},
        {"truncate, told to append before opening", false, true, std::nullopt, "old-new"},
        {"append, told not to after opening", true, std::nullopt, false, "old-new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = parsersTestFile("file.bin", "old-");
        ko::HttpResponseFileParser parser(path, c.append);
        if (c.updateBeforeOpen) parser.updateOutputStreamWithAppend(*c.updateBeforeOpen);
        const auto stream = parser.outputStream();
        stream->open();
        if (c.updateAfterOpen) parser.updateOutputStreamWithAppend(*c.updateAfterOpen);
        EXPECT_EQ(parser.outputStream(), stream);
        EXPECT_EQ(stream->write("new", 3), 3);
        const HttpResultData result = parser.parseHttpResponse(std::nullopt, {});
        ASSERT_TRUE(std::holds_alternative<fs::path>(result));
        EXPECT_EQ(std::get<fs::path>(result), path);
        EXPECT_EQ(stream->status(), Status::Closed);
        EXPECT_EQ(parsersTestRead(path), c.expected);
    }
}

TEST(HttpResponseParsersTest, FileParserWithAnErrorKeepsWhatWasWritten) {
    const fs::path path = parsersTestFile("failed.bin", "");
    ko::HttpResponseFileParser parser(path);
    parsersTestDeliver(parser, "part");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        parser.parseHttpResponse(std::nullopt, ko::Error("d", -1001))));
    parser.outputStream()->close();
    EXPECT_EQ(parsersTestRead(path), "part");
}

// After a failed attempt closed the stream, the retry writes the file afresh
// (or appends when the parser appends); the setting last given is the one used.
TEST(HttpResponseParsersTest, FileParserGivesARetryAStreamWithItsAppendSetting) {
    struct Case {
        bool append;
        const char* expected;
    };
    for (const Case c : {Case{false, "whole"}, Case{true, "old-partwhole"}}) {
        SCOPED_TRACE(c.append);
        const fs::path path = parsersTestFile("retry.bin", "old-");
        ko::HttpResponseFileParser parser(path, c.append);
        parsersTestDeliver(parser, "part");
        parser.outputStream()->close();  // the failed attempt
        parsersTestDeliver(parser, "whole");
        parser.parseHttpResponse(std::nullopt, {});
        EXPECT_EQ(parsersTestRead(path), c.expected);
    }
}

// A file that cannot be opened surfaces as the stream's error; the parser
// stays usable and a later attempt gets a new stream.
TEST(HttpResponseParsersTest, FileParserToAFolderReportsTheStreamError) {
    const fs::path dir = kotest::dataRoot() / "HttpResponseParsersTest" / "a-folder";
    fs::create_directories(dir);
    ko::HttpResponseFileParser parser(dir);
    const auto stream = parser.outputStream();
    stream->open();
    EXPECT_EQ(stream->status(), Status::Error);
    EXPECT_EQ(stream->error().userInfo.value("errno", 0), EISDIR);
    EXPECT_NE(parser.outputStream(), stream);
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST(HttpResponseParsersTest, WrapperAnswersHttpResponseOnlyForHttp) {
    ko::URLResponseWrapper empty;
    EXPECT_EQ(empty.httpResponse(), std::nullopt);
    EXPECT_FALSE(empty.error().isError());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.resultData()));

    ko::http::URLResponse head;
    head.url = "file:///x";
    head.isHttp = false;
    ko::URLResponseWrapper other(head, {});
    EXPECT_TRUE(other.response().has_value());
    EXPECT_EQ(other.httpResponse(), std::nullopt);

    head.isHttp = true;
    head.statusCode = 206;
    ko::URLResponseWrapper http(head, ko::Error("d", 2));
    http.setResultData(std::string("bytes"));
    ASSERT_TRUE(http.httpResponse().has_value());
    EXPECT_EQ(http.httpResponse()->statusCode, 206);
    EXPECT_EQ(http.error().code, 2);
    EXPECT_EQ(std::get<std::string>(http.resultData()), "bytes");
}

}  // namespace
