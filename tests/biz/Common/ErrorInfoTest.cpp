#include "Biz/Common/ErrorInfo.h"

#include "Biz/Root/BizFacade.h"
#include "Biz/interfaces/ILocalizedStrings.h"
#include "biz/fakes/FakeBusiness.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using ko::ErrorInfo;

class TaggedStrings : public ko::ILocalizedStrings {
public:
    std::string localizedString(const std::string& key) const override { return "T:" + key; }
};

// Each test runs in its own process: the catalogue is built from whatever
// string tables are set when a test first uses it.
class ErrorInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ErrorInfo::setStringTable(std::make_shared<TaggedStrings>()); }
};

TEST_F(ErrorInfoTest, TheCatalogueHoldsIts85EntriesUnderAreaTagPlusCode) {
    std::set<std::uint64_t> numbers;
    for (const auto& [number, key] : ErrorInfo::entries()) numbers.insert(number);
    EXPECT_EQ(numbers.size(), 85u);
    const auto dict = ErrorInfo::sharedInstance().errorDict();
    EXPECT_EQ(dict.size(), 85u);
    for (const auto& [number, key] : ErrorInfo::entries())
        EXPECT_EQ(dict.at(number), "T:" + std::string(key));
    EXPECT_EQ(dict.at(10010000), "T:errorInfo_errorDict_CloudFile_10000");
    EXPECT_EQ(dict.at(20030999), "T:KoRobotDelete_Failed");
}

TEST_F(ErrorInfoTest, LookupsByTagAndCode) {
    struct Case {
        std::uint64_t tag;
        std::int64_t code;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {ErrorInfo::kDeleteFriendTag, 461, "T:errorInfo_errorDict_DeleteFriend_461"},
        {ErrorInfo::kDeleteFriendTag, 462, std::nullopt},
        {ErrorInfo::kCloudFileTag, 30024, "T:errorInfo_errorDict_CloudFile_30024"},
        {ErrorInfo::kMergeForwardTag, 40001, "T:MergeForwardFailed_FileNoExist"},
        {ErrorInfo::kMergeForwardTag, 40307, "T:MergeForwardFailed_FileNoExist"},
        {ErrorInfo::kConvertGroupTag, 999, "T:groupUtility_ConvertGroupFailed"},
        {0, 20028413, "T:GroupAppOperation_AuthenticationFaild"},  // a full catalogue number with tag 0
        {ErrorInfo::kRobotDeleteTag, 301, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorInfo::errorInfoForTag(c.tag, c.code), c.expected) << c.tag << "+" << c.code;
}

TEST_F(ErrorInfoTest, DefaultCodesAreTheFallback) {
    EXPECT_EQ(ErrorInfo::errorInfoForTag(ErrorInfo::kMergeForwardTag, 12345, 999),
              "T:MergeForwardFailed_OtherError");
    EXPECT_EQ(ErrorInfo::errorInfoForTag(ErrorInfo::kMergeForwardTag, 40303, 999),
              "T:MergeForwardFailed_MidLevelLimit");
    EXPECT_EQ(ErrorInfo::errorInfoForTag(ErrorInfo::kCloudFileTag, 1, 10000),
              "T:errorInfo_errorDict_CloudFile_10000");
    EXPECT_EQ(ErrorInfo::errorInfoForTag(ErrorInfo::kMergeForwardTag, 12345, 12346), std::nullopt);
    // Negative codes get no special treatment here.
    EXPECT_EQ(ErrorInfo::errorInfoForTag(ErrorInfo::kMergeForwardTag, -1, 999),
              "T:MergeForwardFailed_OtherError");
}

TEST_F(ErrorInfoTest, NegativeCodesDependOnlyOnTheUsersOnlineState) {
    auto& facade = ko::BizFacade::sharedInstance();
    auto journal = std::make_shared<kotest::HookJournal>();
    facade.setManagerClasses(kotest::hookJournalTable(journal));
    facade.load();
    // Nobody signed in counts as offline.
    EXPECT_EQ(ErrorInfo::errorInfoForTag(ErrorInfo::kDeleteFriendTag, -1), "T:global_OfflineTip");

    const auto server = std::dynamic_pointer_cast<kotest::FakeKoServerManager>(
        facade.bizFacadeImp()->managerForClass("KoServerManager"));
    server->m_user = kotest::character(42, 3);
    for (const std::uint64_t tag :
         {ErrorInfo::kDeleteFriendTag, ErrorInfo::kCloudFileTag, std::uint64_t{0}}) {
        server->m_user->m_online = true;
        EXPECT_EQ(ErrorInfo::errorInfoForTag(tag, -1), "T:CorpKoChatsWindowController_NetworkException");
        server->m_user->m_online = false;
        EXPECT_EQ(ErrorInfo::errorInfoForTag(tag, -100), "T:global_OfflineTip");
    }
}

TEST(ErrorInfoWithoutStringsTest, AKeyStandsForItsOwnText) {
    EXPECT_EQ(ErrorInfo::errorInfoForTag(ErrorInfo::kBlockPersonTag, 431),
              "errorInfo_errorDict_BlockPerson_431");
}

}  // namespace
