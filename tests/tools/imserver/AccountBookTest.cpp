// The loopback server's account file: the sample file reads, every kind of
// fault is refused as a whole with the entry and key it concerns.
#include "AccountBook.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

#include <fstream>

namespace {

using ko::imserver::Account;
using ko::imserver::AccountBook;

TEST(AccountBookTest, SampleFileReadsWithItsBehaviours) {
    ko::Error error;
    const auto book =
        AccountBook::fromFile(kotest::sourcePath("tools/imserver/sample-accounts.json"), &error);
    ASSERT_TRUE(book) << error.describe();
    EXPECT_EQ(book->size(), 6u);
    EXPECT_EQ(book->unknownAccountCode(), 402);
    const auto carol = book->find("carol");
    ASSERT_TRUE(carol);
    EXPECT_EQ(carol->uid, "10003");
    EXPECT_EQ(carol->verificationCode, "2468");
    EXPECT_EQ(carol->verify, 200);
    EXPECT_EQ(book->find("busy")->login, 484);
    EXPECT_EQ(book->find("mute")->verify, Account::kSilence);
    EXPECT_FALSE(book->find("nobody"));
}

TEST(AccountBookTest, FaultsAreRefusedNamingWhereTheyAre) {
    struct Case {
        const char* text;
        int code;
        const char* mentions;
    };
    const Case cases[] = {
        {"", AccountBook::kNotJson, "JSON"},
        {"[1, 2]", AccountBook::kNotJson, "JSON"},
        {R"({"accounts": {}})", AccountBook::kBadEntry, "\"accounts\""},
        {R"({"acounts": []})", AccountBook::kBadEntry, "\"acounts\": unknown key"},
        {R"({"unknown_account": 99})", AccountBook::kBadEntry, "\"unknown_account\""},
        {R"({"accounts": [7]})", AccountBook::kBadEntry, "account 1: not an object"},
        {R"({"accounts": [{"account": "a", "password": "p"}]})", AccountBook::kBadEntry, "\"uid\" missing"},
        {R"({"accounts": [{"account": "a", "password": "p", "uid": 5}]})", AccountBook::kBadEntry,
         "account 1 \"uid\": not a text"},
        {R"({"accounts": [{"account": "a", "password": "p", "uid": "1", "login": 1000}]})",
         AccountBook::kBadEntry, "account 1 \"login\""},
        {R"({"accounts": [{"account": "a", "password": "p", "uid": "1", "verify": "quiet"}]})",
         AccountBook::kBadEntry, "account 1 \"verify\""},
        {R"({"accounts": [{"account": "a", "password": "p", "uid": "1", "logn": 200}]})",
         AccountBook::kBadEntry, "account 1 \"logn\": unknown key"},
        {R"({"accounts": [{"account": "a", "password": "p", "uid": "1"},
                          {"account": "a", "password": "q", "uid": "2"}]})",
         AccountBook::kBadEntry, "account 2: account \"a\" listed twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ko::Error error;
        EXPECT_FALSE(AccountBook::fromJson(c.text, &error));
        EXPECT_EQ(error.domain, AccountBook::kErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_NE(error.message.find(c.mentions), std::string::npos) << error.message;
    }
    ko::Error error;
    EXPECT_FALSE(AccountBook::fromJson("{\"accounts\":\n" + std::string(100000, '['), &error));
    EXPECT_EQ(error.message, "nested too deeply at line 2");
}

TEST(AccountBookTest, FileErrorsNameTheFile) {
    const auto dir = kotest::dataRoot();
    ko::Error error;
    EXPECT_FALSE(AccountBook::fromFile(dir / "missing.json", &error));
    EXPECT_EQ(error.code, AccountBook::kUnreadable);
    EXPECT_NE(error.message.find("missing.json"), std::string::npos);
    EXPECT_FALSE(AccountBook::fromFile(dir, &error));
    EXPECT_EQ(error.code, AccountBook::kUnreadable);

    std::ofstream(dir / "broken.json") << R"({"accounts": [{"account": "a"}]})";
    EXPECT_FALSE(AccountBook::fromFile(dir / "broken.json", &error));
    EXPECT_EQ(error.code, AccountBook::kBadEntry);
    EXPECT_NE(error.message.find("broken.json: account 1"), std::string::npos) << error.message;
}

}  // namespace
