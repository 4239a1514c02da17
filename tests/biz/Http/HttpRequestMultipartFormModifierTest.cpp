#include "Biz/Http/HttpRequestMultipartFormModifier.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;
using ko::HttpRequestMultipartFormModifier;
using Json = nlohmann::ordered_json;
using FileEntry = HttpRequestMultipartFormModifier::FileEntry;

std::string multipartTestBody(const HttpRequestMultipartFormModifier& modifier) {
    const auto body = modifier.modifyBodyData(std::string("ignored"));
    EXPECT_TRUE(body.has_value());
    return body.value_or("");
}

TEST(HttpRequestMultipartFormModifierTest, OneFieldIsFiveLinesTheLastWithoutLineEnd) {
    const HttpRequestMultipartFormModifier modifier(Json{{"fragment", "3"}},
                                                    HttpRequestMultipartFormModifier::FileDataMap{});
    const std::string& b = modifier.boundary();
    EXPECT_EQ(multipartTestBody(modifier), "--" + b +
                                               "\r\n"
                                               "Content-Disposition: form-data; name=\"fragment\"\r\n"
                                               "\r\n"
                                               "3\r\n"
                                               "--" +
                                               b + "--");
}

// Fields first, then files, each in the order given; file bytes (NUL, CR LF,
// bytes that are not UTF-8) are copied unchanged; non-text values in text form.
TEST(HttpRequestMultipartFormModifierTest, FieldsThenFilesGoldenBytes) {
    const std::string bytes("\0\r\n--x\xff\r\n", 9);
    const HttpRequestMultipartFormModifier modifier(
        Json{{"md5", "ABC"}, {"size", 9}, {"last", true}},
        {{"file", FileEntry{"part.bin", bytes}}, {"second", FileEntry{"empty.txt", ""}}});
    const std::string& b = modifier.boundary();
    const std::string expected =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"md5\"\r\n\r\nABC\r\n" +  //
        "--" + b + "\r\nContent-Disposition: form-data; name=\"size\"\r\n\r\n9\r\n" +   //
        "--" + b + "\r\nContent-Disposition: form-data; name=\"last\"\r\n\r\n1\r\n" +   //
        "--" + b +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"part.bin\"\r\n"
        "Content-Type: application/octet-stream; charset=utf-8\r\n\r\n" +
        bytes + "\r\n" +  //
        "--" + b +
        "\r\nContent-Disposition: form-data; name=\"second\"; filename=\"empty.txt\"\r\n"
        "Content-Type: application/octet-stream; charset=utf-8\r\n\r\n\r\n" +
        "--" + b + "--";
    EXPECT_EQ(multipartTestBody(modifier), expected);
    EXPECT_EQ(modifier.boundaryMultiPart(), "--" + b + "\r\n");
    EXPECT_EQ(modifier.boundaryEnd(), "--" + b + "--");
}

TEST(HttpRequestMultipartFormModifierTest, BoundaryIsAFreshUpperCaseUuidNamedByTheContentType) {
    const HttpRequestMultipartFormModifier first(Json::object(),
                                                 HttpRequestMultipartFormModifier::FileDataMap{});
    const HttpRequestMultipartFormModifier second(Json::object(),
                                                  HttpRequestMultipartFormModifier::FileDataMap{});
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first.boundary(), uuid)) << first.boundary();
    EXPECT_NE(first.boundary(), second.boundary());
    EXPECT_EQ(multipartTestBody(first), "--" + first.boundary() + "--");

    ko::http::URLRequest request;
    request.headers.set("content-type", "text/plain");
    request = first.preProcessRequest(request);
    ASSERT_EQ(request.headers.fields().size(), 1u);
    EXPECT_EQ(request.headers.value("Content-Type"), "multipart/form-data; boundary=" + first.boundary());
}

// A name must not be able to close its quoted parameter or start a header
// line of its own; values are body content and stay as they are.
TEST(HttpRequestMultipartFormModifierTest, QuotesAndLineBreaksInNamesAreEscaped) {
    const HttpRequestMultipartFormModifier modifier(Json{{"a\"b\r\nX-Evil: 1", "v\"1\r\n"}},
                                                    {{"f\"", FileEntry{"x.txt\"; name=\"other\r\n", "z"}}});
    const std::string body = multipartTestBody(modifier);
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"a%22b%0D%0AX-Evil: 1\"\r\n\r\nv\"1\r\n\r\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("name=\"f%22\"; filename=\"x.txt%22; name=%22other%0D%0A\"\r\n"), std::string::npos)
        << body;
    EXPECT_EQ(body.find("\r\nX-Evil"), std::string::npos);
}

TEST(HttpRequestMultipartFormModifierTest, FileMapReadsFilesAndLeavesOutWhatCannotBeRead) {
    const fs::path dir = kotest::dataRoot() / "HttpRequestMultipartFormModifierTest";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    const std::string bytes("A\0B\r\n", 5);
    std::ofstream(dir / "data.bin", std::ios::binary) << bytes;

    kotest::LogCapture capture;
    const HttpRequestMultipartFormModifier modifier(Json::object(), HttpRequestMultipartFormModifier::FileMap{
                                                                        {"missing", dir / "nothing.bin"},
                                                                        {"file", dir / "data.bin"},
                                                                        {"dir", dir / "folder"},
                                                                    });
    ASSERT_EQ(modifier.fileDataMap().size(), 1u);
    EXPECT_EQ(modifier.fileDataMap()[0].first, "file");
    EXPECT_EQ(modifier.fileDataMap()[0].second.fileName, "data.bin");
    EXPECT_EQ(modifier.fileDataMap()[0].second.fileContentData, bytes);

    // The missing file is left out silently, the folder with an error line.
    int errorLines = 0;
    for (const auto& line : capture.lines()) {
        if (line.message.find("nothing.bin") != std::string::npos) ADD_FAILURE() << line.message;
        if (line.message.find("folder") != std::string::npos) ++errorLines;
    }
    EXPECT_EQ(errorLines, 1);
}

}  // namespace
