#include "Biz/Util/MiscHelper.h"

#include "platform/Utf16.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>

namespace {

using ko::MiscHelper;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(MiscHelperTest, JsonWritingIsCompactAndKeepsMemberOrder) {
    kotest::LogCapture log;
    EXPECT_EQ(MiscHelper::jsonStringFromObject(nullptr), "");
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::object(), "{}"},
        {Json::array(), "[]"},
        {{{"z", 1}, {"a", {true, nullptr, 1.5, "s"}}, {"m", Json::object()}},
         R"({"z":1,"a":[true,null,1.5,"s"],"m":{}})"},
        {"text \"quoted\" 中文\n", R"("text \"quoted\" 中文\n")"},
        {-42, "-42"},
        {nullptr, "null"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(MiscHelper::jsonStringFromObject(value), text);
    EXPECT_EQ(MiscHelper::jsonStringFromObject(&cases[2].first), cases[2].second);
    EXPECT_TRUE(log.lines().empty());
}

TEST(MiscHelperTest, JsonWritingFailsOnValuesJsonCannotExpress) {
    kotest::LogCapture log;
    Json deep = Json::array();
    for (std::size_t i = 0; i < MiscHelper::kMaxJsonDepth + 1; ++i) deep = Json::array({deep});
    const std::vector<std::pair<const char*, Json>> cases = {
        {"NaN", {{"n", std::nan("")}}},      {"infinity", Json::array({1, HUGE_VAL})},
        {"not UTF-8", {{"s", "\xff\xfe"}}},  {"key not UTF-8", {{"\xc3", 1}}},
        {"binary", Json::binary({1, 2, 3})}, {"too deep", deep},
    };
    for (const auto& [what, value] : cases) EXPECT_EQ(MiscHelper::jsonStringFromObject(value), "") << what;
    EXPECT_EQ(log.errorsContaining("对象转Json字符串失败:"), static_cast<int>(cases.size()));
}

TEST(MiscHelperTest, JsonReadingGivesContainersOnly) {
    kotest::LogCapture log;
    struct Case {
        std::string text;
        std::optional<Json> expected;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt, false},
        {"5", std::nullopt, true},
        {"\"text\"", std::nullopt, true},
        {"null", std::nullopt, true},
        {"{\"a\":[1,2", std::nullopt, true},
        {"{\"s\":\"\xff\"}", std::nullopt, true},
        {"{} trailing", std::nullopt, true},
        {nested(MiscHelper::kMaxJsonDepth + 1), std::nullopt, true},
        {nested(MiscHelper::kMaxJsonDepth), Json::parse(nested(MiscHelper::kMaxJsonDepth)), false},
        {" {\"b\":1,\"a\":null} ", Json{{"b", 1}, {"a", nullptr}}, false},
        {"[\"[[[[\",{\"k\":\"}}}\"}]", Json{"[[[[", {{"k", "}}}"}}}, false},
        {"\xEF\xBB\xBF[1]", Json{1}, false},
    };
    int expectedLines = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(MiscHelper::objectFromJsonString(c.text), c.expected) << c.text;
        EXPECT_EQ(MiscHelper::objectFromJsonData(c.text), c.expected) << c.text;
        expectedLines += c.logged ? 2 : 0;
    }
    EXPECT_EQ(log.errorsContaining("Json字符串转对象失败:"), expectedLines);
    // What the text held is not repeated in the log.
    MiscHelper::objectFromJsonString(R"({"token":"s3cr3t-value)");
    EXPECT_EQ(log.errorsContaining("s3cr3t"), 0);
    expectedLines += 1;
    EXPECT_EQ(static_cast<int>(log.lines().size()), expectedLines);
}

TEST(MiscHelperTest, JsonReadingKeepsNullApartFromAbsentAndGivesChangeableContainers) {
    auto object = MiscHelper::objectFromJsonString(R"({"list":[1],"gone":null})");
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->contains("gone"));
    EXPECT_TRUE((*object)["gone"].is_null());
    EXPECT_FALSE(object->contains("missing"));
    (*object)["list"].push_back(2);
    EXPECT_EQ(MiscHelper::jsonStringFromObject(*object), R"({"list":[1,2],"gone":null})");
}

TEST(MiscHelperTest, FilterInvalidXmlKeepsWhatXmlAllowsAndRewritesControlReferences) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"letters\ttab\nline\rreturn", "letters\ttab\nline\rreturn"},
        {"a&#x0A;b", "a\nb"},
        {"a&#x0a;b&#X0a;c", "a\nb\nc"},
        {"a&#x09;b", "a    b"},
        {"x&#x1f;y&#x1F;z&#X1f;", "xyz"},
        {"&#x0d;&#x00;&#x10;", ""},
        {"keep &#x20; &#x7f; &#x0g; &#x0a &amp; &#10;", "keep &#x20; &#x7f; &#x0g; &#x0a &amp; &#10;"},
        {"\x01"
         "a\x7f"
         "b\xC2\x85"
         "c\xEF\xBF\xBE"
         "d\xEF\xBF\xBF",
         "abcd"},
        {"\x08\x0b\x0c\x1b"
         "ok",
         "ok"},
        {"\xC2\xA0\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD", "\xC2\xA0\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD"},
        {"emoji 😀 and 𝄞", "emoji 😀 and 𝄞"},
        {"&#x\x01"
         "1f;",
         ""},  // removing a character joins a reference
        {"&&#x0a;;", "&\n;"},
        {"&#x&#x1f;1f;", "&#x1f;"},  // one pass: the remainder is not rescanned
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(MiscHelper::filterInvalidXml(text), expected) << text;
        EXPECT_EQ(MiscHelper::filterInvalidXml(ko::toUtf16(text)), ko::toUtf16(expected)) << text;
    }
}

TEST(MiscHelperTest, FilterInvalidXmlKeepsOnlyWholeSurrogatePairs) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"a\xD83D\xDE00z", u"a\xD83D\xDE00z"},   {u"end\xD83D", u"end"}, {u"lone\xDE00low", u"lonelow"},
        {u"\xD83D\xD83D\xDE00", u"\xD83D\xDE00"}, {u"\xDE00\xD83D", u""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(MiscHelper::filterInvalidXml(text), expected);
}

class FakeVoiceDecoder : public ko::IHDVoiceDecoder {
public:
    int RovurUDI_DecodeStream(const std::string& source, const std::string& target) override {
        ++calls;
        if (source.empty() || target.empty()) return kMissingPath;
        std::ofstream(target, std::ios::binary) << wav;
        return result;
    }
    std::atomic<int> calls{0};
    int result = kOk;
    std::string wav = "RIFF....WAVE";
};

fs::path writeClip(const std::string& name) {
    const fs::path clip = kotest::dataRoot() / name;
    std::ofstream(clip, std::ios::binary) << "frames";
    return clip;
}

TEST(MiscHelperTest, VoiceConversionDecodesOnceAndReusesTheWav) {
    FakeVoiceDecoder decoder;
    const fs::path clip = writeClip("clip.amr");
    const std::string wav = clip.string() + ".wav";
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back(
            [&, i] { results[i] = MiscHelper::convertHDVoiceToWav(clip.string(), decoder); });
    for (auto& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, wav);
    EXPECT_EQ(decoder.calls.load(), 1);
    EXPECT_TRUE(fs::exists(clip));
}

TEST(MiscHelperTest, FailedVoiceConversionLeavesNeitherClipNorWav) {
    struct Case {
        const char* what;
        int result;
        std::string wav;
    };
    const std::vector<Case> cases = {
        {"undecodable", ko::IHDVoiceDecoder::kUndecodable, "partial"},
        {"empty output", ko::IHDVoiceDecoder::kOk, ""},
    };
    for (const auto& c : cases) {
        FakeVoiceDecoder decoder;
        decoder.result = c.result;
        decoder.wav = c.wav;
        const fs::path clip = writeClip(std::string(c.what) + ".amr");
        EXPECT_EQ(MiscHelper::convertHDVoiceToWav(clip.string(), decoder), "") << c.what;
        EXPECT_FALSE(fs::exists(clip)) << c.what;
        EXPECT_FALSE(fs::exists(clip.string() + ".wav")) << c.what;
    }
    FakeVoiceDecoder decoder;
    EXPECT_EQ(MiscHelper::convertHDVoiceToWav("", decoder), "");
}

TEST(MiscHelperTest, BaseMessageIdsCarryMillisecondsAboveTheirLowTwentyBits) {
    using namespace std::chrono;
    const std::vector<std::pair<std::uint64_t, sys_seconds>> cases = {
        {0, sys_days(1970y / 1 / 1)},
        {(1ULL << 20) - 1, sys_days(1970y / 1 / 1)},
        {1048576000ULL - 1, sys_days(1970y / 1 / 1)},
        {1048576000ULL, sys_days(1970y / 1 / 1) + 1s},
        {1048576000ULL * 1600000000ULL, sys_days(2020y / 9 / 13) + 12h + 26min + 40s},
        {UINT64_MAX, sys_seconds(seconds(UINT64_MAX / 1048576000ULL))},
    };
    for (const auto& [id, time] : cases) EXPECT_EQ(MiscHelper::baseMsgIdToTime(id), time) << id;
}

TEST(MiscHelperTest, ChatTypesMapToProtocolChatTypes) {
    const std::vector<std::pair<std::uint32_t, std::int32_t>> cases = {
        {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 6}, {5, 0}, {6, 0}, {7, 7}, {8, 100}, {9, 0}, {UINT32_MAX, 0},
    };
    for (const auto& [chatType, logType] : cases)
        EXPECT_EQ(MiscHelper::logTypeFromChatType(chatType), logType);
}

TEST(MiscHelperTest, ServerWordingComesFromTheStoredAnswerInTheInterfaceLanguage) {
    kotest::LogCapture log;
    const auto errorWith = [](Json response) {
        return ko::Error("Failed to query server, response code: 500", 500, {},
                         {{MiscHelper::kPacketResponseKey, std::move(response)}});
    };
    const Json both = {{"ackCode", 500}, {"error_msg", "服务器忙"}, {"error_msg_en", "Server busy"}};
    struct Case {
        const char* what;
        ko::Error error;
        bool chinese;
        std::optional<std::string> tips;
    };
    const std::vector<Case> cases = {
        {"Chinese", errorWith(both), true, "服务器忙"},
        {"English", errorWith(both), false, "Server busy"},
        {"acknowledged", errorWith({{"ackCode", 200}, {"error_msg", "x"}, {"error_msg_en", "x"}}), false,
         std::nullopt},
        {"no wording", errorWith({{"ackCode", 500}}), false, std::nullopt},
        {"empty wording", errorWith({{"ackCode", 500}, {"error_msg_en", ""}}), false, ""},
        {"no answer", ko::Error("Server", -1), false, std::nullopt},
        {"answer not an object", errorWith("text"), false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MiscHelper::autoTipsForSvrError(&c.error, c.chinese), c.tips) << c.what;
    EXPECT_EQ(MiscHelper::autoTipsForSvrError(nullptr), std::nullopt);
    EXPECT_EQ(log.errorsContaining("检测到服务器端推送了错误话术:code=500, errTips="), 2);
    EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
