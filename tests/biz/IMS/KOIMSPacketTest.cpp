// The text packet: byte-exact writing, the parser's acceptance rules, header
// lookups, the XML filter, and a round trip of random packets through this
// parser and the core's.
#include "Biz/IMS/KOIMSPacket.h"

#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <type_traits>

namespace {

using ko::KOIMSPacket;

std::shared_ptr<KOIMSPacket> parsed(std::string_view bytes, int* result = nullptr) {
    auto packet = std::make_shared<KOIMSPacket>();
    const int r = packet->parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    if (result) *result = r;
    return packet;
}

TEST(KOIMSPacketTest, VersionPacksMajorLowMinorHigh) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {1, "1.0"},      {2, "2.0"},       {65537, "1.1"},   {65544, "8.1"},
        {131073, "1.2"}, {655362, "2.10"}, {0x50001, "1.5"},
    };
    for (const auto& [packed, text] : cases) EXPECT_EQ(KOIMSPacket::versionText(packed), text) << packed;
}

TEST(KOIMSPacketTest, CommandLineAndHeadersAreWrittenByteExact) {
    KOIMSPacket request;
    request.addCmdLine("cm", 57, false, 1);
    EXPECT_EQ(request.wsFirstLine(), "cm 1.0 R 57");
    KOIMSPacket answer;
    answer.addCmdLine("msg", 9, true, 65544);
    EXPECT_EQ(answer.wsFirstLine(), "msg 8.1 A 9");

    KOIMSPacket packet;
    packet.addCmdLine("cm", 57, false, 1);
    EXPECT_EQ(packet.addHeader("method", "blk"), 1);
    EXPECT_EQ(packet.addIntHeader("uid", 5), 1);
    EXPECT_EQ(packet.endHeader(), 1);
    EXPECT_EQ(packet.getPacketBuffer(), "cm 1.0 R 57\r\nmethod:blk\r\nuid:5\r\n\r\n");
    EXPECT_EQ(packet.getPacketHeadBuffer(), "cm 1.0 R 57\r\nmethod:blk\r\nuid:5\r\n");
    EXPECT_FALSE(packet.getContent().size());
    EXPECT_EQ(packet.timeoutLength(), 10u);
    EXPECT_EQ(packet.type(), 0);
}

TEST(KOIMSPacketTest, TextContentIsCountedInBytesAndItsLinesFollowTheHeaders) {
    KOIMSPacket packet;
    packet.addCmdLine("msg", 1, false, 1);
    packet.addHeader("method", "x");
    EXPECT_EQ(packet.addTextContent("\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97"), 1);  // three CJK characters
    EXPECT_EQ(packet.headers(),
              (std::vector<std::string>{"method:x", "Content-Length:9", "Content-Type:text"}));
    EXPECT_EQ(packet.iLenContent(), 9);
    EXPECT_EQ(packet.getPacketBuffer(),
              "msg 1.0 R 1\r\nmethod:x\r\nContent-Length:9\r\nContent-Type:text\r\n\r\n"
              "\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97");
    EXPECT_EQ(packet.addTextContent(""), 0);
}

TEST(KOIMSPacketTest, HeaderWritersRefuseEmptyOrUnsafeNamesAndCleanValues) {
    struct Case {
        const char* label;
        std::function<int(KOIMSPacket&)> write;
        int result;
        const char* line;  // the line written, when one is
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"plain", [](KOIMSPacket& p) { return p.addHeader("to", "5"); }, 1, "to:5"},
        {"empty name", [](KOIMSPacket& p) { return p.addHeader("", "5"); }, 0, nullptr},
        {"empty value", [](KOIMSPacket& p) { return p.addHeader("to", ""); }, 0, nullptr},
        {"CR LF pair", [](KOIMSPacket& p) { return p.addHeader("v", "a\r\nb"); }, 1, "v:ab"},
        {"lone LF", [](KOIMSPacket& p) { return p.addHeader("v", "a\nb"); }, 1, "v:ab"},
        {"lone CR", [](KOIMSPacket& p) { return p.addHeader("v", "a\rb"); }, 1, "v:ab"},
        {"NUL", [](KOIMSPacket& p) { return p.addHeader("v", "a\0b"sv); }, 1, "v:ab"},
        {"injected line", [](KOIMSPacket& p) { return p.addHeader("ssid", "home\nCode:200"); }, 1,
         "ssid:homeCode:200"},
        {"colon in name", [](KOIMSPacket& p) { return p.addHeader("a:b", "1"); }, 0, nullptr},
        {"LF in name", [](KOIMSPacket& p) { return p.addHeader("a\nb", "1"); }, 0, nullptr},
        {"CR in name", [](KOIMSPacket& p) { return p.addIntHeader("a\rb", 1); }, 0, nullptr},
        {"NUL in name", [](KOIMSPacket& p) { return p.addLonglongHeader("a\0b"sv, 1); }, 0, nullptr},
        {"null allowed", [](KOIMSPacket& p) { return p.addHeaderValueCanbeNull("v", ""); }, 1, "v:"},
        {"null allowed, empty name", [](KOIMSPacket& p) { return p.addHeaderValueCanbeNull("", "1"); }, 0,
         nullptr},
        {"null allowed, cleaned", [](KOIMSPacket& p) { return p.addHeaderValueCanbeNull("v", "\r\n"); }, 1,
         "v:"},
        {"int", [](KOIMSPacket& p) { return p.addIntHeader("n", 4294967295u); }, 1, "n:4294967295"},
        {"int, empty name", [](KOIMSPacket& p) { return p.addIntHeader("", 1); }, 0, nullptr},
        {"long long", [](KOIMSPacket& p) { return p.addLonglongHeader("n", -9223372036854775807 - 1); }, 1,
         "n:-9223372036854775808"},
        {"long long, empty name", [](KOIMSPacket& p) { return p.addLonglongHeader("", 1); }, 0, nullptr},
    };
    for (const auto& c : cases) {
        KOIMSPacket packet;
        packet.addCmdLine("cm", 1, false, 1);
        EXPECT_EQ(c.write(packet), c.result) << c.label;
        const auto headers = packet.headers();
        if (c.line) {
            EXPECT_EQ(headers, std::vector<std::string>{c.line}) << c.label;
        } else {
            EXPECT_TRUE(headers.empty()) << c.label;
        }
    }
}

TEST(KOIMSPacketTest, HeaderLookupMatchesNameAndColonIgnoringCaseAndTakesTheFirst) {
    auto packet = parsed(
        "msg 1.0 A 3\r\nCode: 200 \r\nCODE:404\r\nCodes:1\r\nfrom :7\r\nTo\r\nlen:\r\nval:\t x y \t\r\n"
        "nbsp:\xC2\xA0"
        "5\xC2\xA0\r\n\r\n");
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Code", "200"},
        {"code", "200"},
        {"Codes", "1"},
        {"from", std::nullopt},
        {"To", std::nullopt},
        {"len", ""},
        {"val", "x y"},
        {"nbsp", "5"},
        {"", std::nullopt},
        {"Cod", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(packet->getHeader(name), value) << name;
    EXPECT_EQ(packet->getResponseCode(), 200);
    EXPECT_EQ(parsed("msg 1.0 A 3\r\nx:1\r\n\r\n")->getResponseCode(), -1);
    EXPECT_EQ(parsed("msg 1.0 A 3\r\nCODE:404\r\n\r\n")->getResponseCode(), 404);
}

TEST(KOIMSPacketTest, TypedGettersReadLeadingNumbersAndFlagsWithDefaults) {
    auto packet = parsed(
        "msg 1.0 N 3\r\nn:42abc\r\nneg: -17\r\nnone:abc\r\nbig:99999999999\r\nhuge:99999999999999999999\r\n"
        "From:1001\r\nTo:-5\r\nyes:Yes\r\ntrue:true\r\nzero:000\r\nplus:+007\r\nno:no\r\n\r\n");
    EXPECT_EQ(packet->getIntHeader("n", 9), 42);
    EXPECT_EQ(packet->getIntHeader("neg", 9), -17);
    EXPECT_EQ(packet->getIntHeader("none", 9), 0);
    EXPECT_EQ(packet->getIntHeader("absent", 9), 9);
    EXPECT_EQ(packet->getIntHeader("big", 0), 2147483647);
    EXPECT_EQ(packet->getLonglongHeader("big", 0), 99999999999);
    EXPECT_EQ(packet->getLonglongHeader("huge", 0), INT64_MAX);
    EXPECT_EQ(packet->getLonglongHeader("absent", -3), -3);
    EXPECT_EQ(packet->getSourceI(), 1001);
    EXPECT_EQ(packet->getTargetID(), -5);
    const std::pair<const char*, bool> flags[] = {{"yes", true},  {"true", true}, {"zero", false},
                                                  {"plus", true}, {"no", false},  {"n", true}};
    for (const auto& [name, value] : flags) EXPECT_EQ(packet->getBoolHeader(name, !value), value) << name;
    EXPECT_TRUE(packet->getBoolHeader("absent", true));
    EXPECT_EQ(packet->getStringHeader("absent", "d"), "d");
    EXPECT_EQ(packet->getStringHeader("neg", "d"), "-17");
    EXPECT_EQ(parsed("msg 1.0 N 3\r\n\r\n")->getSourceI(), 0);
}

TEST(KOIMSPacketTest, CommandLineFieldsAreCheckedAndTheFirstLineIsKeptEvenWhenRejected) {
    const std::string field30(30, 'c');
    const std::string field31(31, 'c');
    struct Case {
        std::string line;
        bool accepted;
        bool ack;
    };
    const Case cases[] = {
        {field30 + " 1.0 R 1", true, false},  {field31 + " 1.0 R 1", false, false},
        {"cm 1.0 X 1", false, false},         {"cm 1.0 R", false, false},
        {"cm 1.0 a 1", true, true},           {"cm 1.0 A 1", true, true},
        {"cm 1.0 n 1", true, false},          {"cm 1.0 Rx 1", true, false},
        {"   cm   1.0  R    1", true, false}, {"cm 1.0 R 1 extra", true, false},
    };
    for (const auto& c : cases) {
        int result = -1;
        const auto packet = parsed(c.line + "\r\nuid:5\r\n\r\n", &result);
        EXPECT_EQ(result, c.accepted ? 1 : 0) << c.line;
        EXPECT_EQ(packet->wsFirstLine(), c.line);
        EXPECT_EQ(packet->isAck(), c.ack) << c.line;
        if (!c.accepted) {
            EXPECT_FALSE(packet->getCmd()) << c.line;
            EXPECT_TRUE(packet->headers().empty()) << c.line;
        }
    }
    const auto spaced = parsed("   cm   1.5  R    77\r\n\r\n");
    EXPECT_EQ(spaced->getCmd(), "cm");
    EXPECT_EQ(spaced->getVersion(), "1.5");
    EXPECT_EQ(spaced->getSeqNum(), 77u);

    int result = -1;
    parsed("cm 1.0 R 1", &result);
    EXPECT_EQ(result, 0) << "no CR LF";
    parsed(std::string("cm 1.0\0 R 1\r\n\r\n", 16), &result);
    EXPECT_EQ(result, 0) << "NUL in the command line";
    EXPECT_EQ(KOIMSPacket().parseFromBuffer(nullptr, 5), 0);
    EXPECT_EQ(KOIMSPacket().parseFromBuffer("x", 0), 0);
}

TEST(KOIMSPacketTest, SequenceNumbersOfEveryThirtyTwoBitValueRoundTrip) {
    KOIMSPacket packet;
    packet.addCmdLine("msg", 3000000000u, false, 1);
    EXPECT_EQ(packet.wsFirstLine(), "msg 1.0 R 3000000000");
    EXPECT_EQ(parsed(packet.getPacketBuffer())->getSeqNum(), 3000000000u);
    // A peer that printed the number signed.
    EXPECT_EQ(parsed("msg 1.0 A -1294967296\r\n\r\n")->getSeqNum(), 3000000000u);
    EXPECT_EQ(parsed("msg 1.0 A 4294967295\r\n\r\n")->getSeqNum(), 4294967295u);
    EXPECT_EQ(parsed("msg 1.0 A x\r\n\r\n")->getSeqNum(), 0u);
}

TEST(KOIMSPacketTest, ABodyShorterThanItsLengthIsLoggedOnceAndShortened) {
    kotest::LogCapture log;
    const std::string body(40, 'b');
    int result = -1;
    const auto packet =
        parsed("msg 1.0 N 1\r\ncontent-length:100\r\ncontent-type:text\r\n\r\n" + body, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(packet->iLenContent(), 40);
    EXPECT_EQ(packet->getContent(), body);
    EXPECT_EQ(log.errorsContaining("Packet Content Length Error: content-length:100 real_len=40"), 1);
}

TEST(KOIMSPacketTest, BodyIsExactlyTheDeclaredBytes) {
    const auto packet = parsed("msg 1.0 N 1\r\ncontent-length:3\r\n\r\n<a/>trailing");
    EXPECT_EQ(packet->getContent(), "<a/");
    const char* noBody[] = {
        "msg 1.0 N 1\r\ncontent-length:0\r\n\r\nabc", "msg 1.0 N 1\r\ncontent-length:-4\r\n\r\nabc",
        "msg 1.0 N 1\r\ncontent-length:x\r\n\r\nabc", "msg 1.0 N 1\r\nother:1\r\n\r\nabc"};
    for (const char* bytes : noBody) {
        const auto p = parsed(bytes);
        EXPECT_EQ(p->iLenContent(), 0) << bytes;
        EXPECT_FALSE(p->getTextContent()) << bytes;
    }
    // A body may hold any byte, NUL included.
    using namespace std::string_view_literals;
    const auto withNul = "msg 1.0 N 1\r\ncontent-length:3\r\ncontent-type:binary\r\n\r\na\0b"sv;
    EXPECT_EQ(parsed(withNul)->getContent(), "a\0b"sv);
}

TEST(KOIMSPacketTest, APacketWithoutTheBlankLineStillParses) {
    int result = -1;
    const auto packet = parsed("msg 1.0 N 1\r\nmethod:blk\r\nuid:5\r\nunterminated", &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(packet->headers(), (std::vector<std::string>{"method:blk", "uid:5"}));
    EXPECT_EQ(packet->iLenContent(), 0);
}

TEST(KOIMSPacketTest, UpperCaseBinaryIsABinaryBodyReadAsAscii) {
    const auto ascii = parsed(
        "f 1.0 N 1\r\nContent-Type:BINARY\r\nContent-Length:5\r\n\r\nab\x01"
        "cd");
    EXPECT_TRUE(ascii->isBinaryPacket());
    EXPECT_EQ(ascii->bodyContent(), std::string("ab\x01"
                                                "cd"));
    EXPECT_EQ(ascii->getTextContent(), "abcd");  // filtered
    EXPECT_EQ(ascii->getContent(),
              "ab\x01"
              "cd");

    const auto bytes = parsed("f 1.0 N 1\r\ncontent-type:binary\r\ncontent-length:2\r\n\r\n\xFF\xFE");
    EXPECT_FALSE(bytes->bodyContent());
    EXPECT_FALSE(bytes->getTextContent());
    EXPECT_EQ(bytes->getContent(), "\xFF\xFE");

    const auto badText = parsed("f 1.0 N 1\r\ncontent-type:text\r\ncontent-length:2\r\n\r\n\xFF\xFE");
    EXPECT_FALSE(badText->bodyContent());
    EXPECT_FALSE(badText->getTextContent());
}

TEST(KOIMSPacketTest, FilterXMLKeepsWhatXmlAllowsAndRewritesControlReferences) {
    const std::pair<std::string, std::string> cases[] = {
        {"a&#x0a;b&#x0A;c", "a\nb\nc"},
        {"a&#x09;b", "a    b"},
        {"a&#x1f;b&#x1F;c&#x00;", "abc"},
        {"a&#x20;b&#10;c&#x7f;", "a&#x20;b&#10;c&#x7f;"},
        {"a\x7F"
         "b\x01"
         "c\tcr\r\n",
         "abc\tcr\r\n"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // an emoji: a surrogate pair
        {"\xEF\xBF\xBE\xEF\xBF\xBF", ""},          // U+FFFE, U+FFFF
        {"\xC2\x85\xC2\xA0", "\xC2\xA0"},          // U+0085 dropped, U+00A0 kept
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(KOIMSPacket::filterXML(in), out) << in;
    // Outgoing bodies pass the filter too.
    KOIMSPacket packet;
    packet.addCmdLine("msg", 1, false, 1);
    packet.addTextContent("<a>x&#x0a;\x01</a>");
    EXPECT_EQ(packet.getContent(), "<a>x\n</a>");
}

// --- Round trip ---------------------------------------------------------------

struct RandomPacket {
    std::string cmd, version;
    bool ack;
    std::uint32_t seq;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Random text of whole characters taken from `units`.
std::string randomText(std::mt19937& rng, const std::vector<std::string>& units, std::size_t minLength,
                       std::size_t maxLength) {
    std::uniform_int_distribution<std::size_t> length(minLength, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, units.size() - 1);
    std::string text;
    for (std::size_t n = length(rng); n > 0; --n) text += units[pick(rng)];
    return text;
}

std::vector<std::string> unitsOf(std::string_view ascii, std::initializer_list<const char*> more = {}) {
    std::vector<std::string> units;
    for (char c : ascii) units.emplace_back(1, c);
    for (const char* unit : more) units.emplace_back(unit);
    return units;
}

RandomPacket randomPacket(std::mt19937& rng) {
    using namespace std::string_view_literals;
    static const auto word = unitsOf("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.");
    static const auto value =
        unitsOf("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-. \t\r\n\0:;<>/=&\"'"sv,
                {"\xC3\xA9", "\xE4\xBD\xA0", "\xF0\x9F\x98\x80", "\x01", "\x7F"});
    RandomPacket p;
    p.cmd = randomText(rng, word, 1, 30);
    p.version = KOIMSPacket::versionText(static_cast<std::uint32_t>(rng()));
    p.ack = rng() % 2 == 0;
    p.seq = static_cast<std::uint32_t>(rng());
    std::set<std::string> names;  // unique without case, as the core's parser wants them
    for (int n = static_cast<int>(rng() % 8); n > 0; --n) {
        std::string name = randomText(rng, word, 1, 12);
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.starts_with("content-") || !names.insert(lower).second) continue;
        p.headers.emplace_back(name, randomText(rng, value, 1, 20));
    }
    if (rng() % 2) p.body = randomText(rng, value, 1, 200);
    return p;
}

std::string cleaned(const std::string& value) {
    std::string out;
    for (char c : value)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

std::string asciiTrimmed(std::string value) {
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.erase(0, 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    return value;
}

static_assert(std::is_copy_constructible_v<KOIMSPacket> && std::is_copy_assignable_v<KOIMSPacket>);
static_assert(std::is_nothrow_move_constructible_v<KOIMSPacket> &&
              std::is_nothrow_move_assignable_v<KOIMSPacket>);

// A packet crosses queues as a value: the copy keeps every field, including
// those outside the text, and later changes to either side stay on that side.
TEST(KOIMSPacketTest, ACopyCarriesEveryFieldAndThenGoesItsOwnWay) {
    const std::string bytes = "msg 1.5 A 4294967295\r\nmethod:msg_request\r\nContent-Length:2\r\n\r\nhi";
    auto original = parsed(bytes);
    original->setType(KOIMSPacket::kPublicAccount);
    original->setTimeoutLength(3);

    KOIMSPacket copy = *original;
    original->addHeader("late", "1");
    copy.addHeader("other", "2");
    EXPECT_EQ(copy.getPacketBuffer(),
              "msg 1.5 A 4294967295\r\nmethod:msg_request\r\nContent-Length:2\r\nother:2\r\n\r\nhi");
    EXPECT_FALSE(copy.getHeader("late"));
    EXPECT_FALSE(original->getHeader("other"));
    EXPECT_TRUE(copy.isAck());
    EXPECT_EQ(copy.getSeqNum(), 4294967295u);
    EXPECT_EQ(copy.type(), KOIMSPacket::kPublicAccount);
    EXPECT_EQ(copy.timeoutLength(), 3u);
    EXPECT_EQ(copy.getTextContent(), "hi");

    const KOIMSPacket moved = std::move(copy);
    EXPECT_EQ(moved.getSeqNum(), 4294967295u);
    EXPECT_EQ(moved.getContent(), "hi");
}

TEST(KOIMSPacketTest, RandomPacketsRoundTripThroughThisParserAndTheCores) {
    std::mt19937 rng(20261217);
    for (int round = 0; round < 500; ++round) {
        const RandomPacket input = randomPacket(rng);
        // The packed version that gives the chosen text.
        KOIMSPacket packet;
        const auto dot = input.version.find('.');
        const std::uint32_t packed = static_cast<std::uint32_t>(std::stoul(input.version.substr(0, dot))) |
                                     static_cast<std::uint32_t>(std::stoul(input.version.substr(dot + 1)))
                                         << 16;
        packet.addCmdLine(input.cmd, input.seq, input.ack, packed);
        for (const auto& [name, value] : input.headers) packet.addHeader(name, value);
        if (!input.body.empty()) packet.addTextContent(input.body);
        const std::string bytes = packet.getPacketBuffer();
        SCOPED_TRACE(bytes);

        const auto back = parsed(bytes);
        EXPECT_EQ(back->getCmd(), input.cmd);
        EXPECT_EQ(back->getVersion(), input.version);
        EXPECT_EQ(back->isAck(), input.ack);
        EXPECT_EQ(back->getSeqNum(), input.seq);
        EXPECT_EQ(back->headers(), packet.headers());
        for (const auto& [name, value] : input.headers) {
            const std::string expected = cleaned(value);
            if (asciiTrimmed(expected) == expected) {
                EXPECT_EQ(back->getHeader(name), expected) << name;
            }
        }
        EXPECT_EQ(back->getContent(), packet.getContent());
        if (const std::string text = KOIMSPacket::filterXML(input.body); !text.empty()) {
            EXPECT_EQ(back->getTextContent(), text);
        } else {
            EXPECT_FALSE(back->getTextContent());
        }

        // The core reads the same header.
        kocore::IMPacketHeader core;
        unsigned consumed = 0;
        ASSERT_EQ(core.parse(bytes.data(), static_cast<unsigned>(bytes.size()), consumed), 0);
        EXPECT_EQ(core.command(), input.cmd);
        EXPECT_EQ(core.version(), input.version);
        EXPECT_EQ(core.type(),
                  input.ack ? kocore::IMPacketHeader::kTypeAck : kocore::IMPacketHeader::kTypeRequest);
        EXPECT_EQ(core.sequence(), input.seq);
        EXPECT_EQ(bytes.substr(consumed), packet.getContent());
        for (const auto& [name, value] : input.headers) {
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(core.getParam(lower), asciiTrimmed(cleaned(value))) << name;
        }
    }
}

}  // namespace
